-- The item database (item.mdb, and the template item_template.mdb that new item
-- databases are copied from). Columns stand in the order of the record accessors,
-- which read "SELECT *" rows by position. Texts compare without regard to case
-- (NOCASEU) and keep to their widths, counted in characters; keys are never reused.
-- Declared types say what kind of value a field gives to the recordsets: FLOAT is a
-- 4-byte float, DOUBLE an 8-byte one, BOOLEAN a yes/no value, TINYINT a byte.

CREATE TABLE tblRevisionHistory (
  Rev_id     INTEGER PRIMARY KEY AUTOINCREMENT,
  Rev_ver    TEXT COLLATE NOCASEU CHECK (length(Rev_ver) <= 50),
  Rev_desc   TEXT COLLATE NOCASEU CHECK (length(Rev_desc) <= 255),
  Rev_author TEXT COLLATE NOCASEU CHECK (length(Rev_author) <= 50),
  Rev_date   REAL,
  Rev_memo   TEXT COLLATE NOCASEU CHECK (length(Rev_memo) <= 1023)
);

-- Items (remedies). A name is unique whatever its letter case: merging two item
-- databases relies on the database refusing a second "arnica" beside "Arnica".
CREATE TABLE tblITEM (
  IID           INTEGER PRIMARY KEY AUTOINCREMENT,
  ItemName      TEXT COLLATE NOCASEU CHECK (length(ItemName) <= 50),
  AlternateName TEXT COLLATE NOCASEU CHECK (length(AlternateName) <= 50),
  Notes         TEXT COLLATE NOCASEU CHECK (length(Notes) <= 12286),
  Relevance     FLOAT,
  HelpURL       TEXT COLLATE NOCASEU CHECK (length(HelpURL) <= 1023),
  AudioRef      TEXT COLLATE NOCASEU CHECK (length(AudioRef) <= 255),
  "References"  TEXT COLLATE NOCASEU CHECK (length("References") <= 255)
);
CREATE UNIQUE INDEX tblITEM_ItemName ON tblITEM (ItemName);

-- Attributes ("characters"). Identifiers are given by the writer, so that an
-- attribute keeps its CID in every item database.
CREATE TABLE tblCHAR (
  CID              INTEGER PRIMARY KEY AUTOINCREMENT,
  CharName         TEXT COLLATE NOCASEU CHECK (length(CharName) <= 50),
  Notes            TEXT COLLATE NOCASEU CHECK (length(Notes) <= 1023),
  Required         BOOLEAN,
  DeltaType        TEXT COLLATE NOCASEU CHECK (length(DeltaType) <= 8),
  MultistateType   TINYINT CHECK (MultistateType BETWEEN 0 AND 255),
  Availability     FLOAT,
  Reliability      FLOAT,
  Units            TEXT COLLATE NOCASEU CHECK (length(Units) <= 50),
  Tolerance        FLOAT,
  TolerancePercent BOOLEAN,
  StatesUsed       SMALLINT CHECK (StatesUsed BETWEEN -32768 AND 32767),
  ParentChar       INTEGER
);
CREATE INDEX tblCHAR_CharName ON tblCHAR (CharName);

-- Attribute states; LinkChar names the attribute a state leads to (0: none).
CREATE TABLE tblCS (
  CSID          INTEGER PRIMARY KEY AUTOINCREMENT,
  CID           INTEGER,
  CharStateName TEXT COLLATE NOCASEU CHECK (length(CharStateName) <= 50),
  Notes         TEXT COLLATE NOCASEU CHECK (length(Notes) <= 1023),
  Implicit      BOOLEAN,
  LinkChar      INTEGER,
  MinValue      DOUBLE,
  MaxValue      DOUBLE
);
CREATE INDEX tblCS_CID ON tblCS (CID, CharStateName);

-- Links: item IID carries state CSID of attribute CID. A link exists once; a second
-- insert of the same triple is refused, and the writers take that as "already there".
CREATE TABLE tblDESCR (
  IID   INTEGER NOT NULL,
  CID   INTEGER NOT NULL,
  CSID  INTEGER NOT NULL,
  X     DOUBLE,
  TXT   TEXT COLLATE NOCASEU CHECK (length(TXT) <= 1023),
  Notes TEXT COLLATE NOCASEU CHECK (length(Notes) <= 1023),
  SEQ   INTEGER,
  PRIMARY KEY (IID, CID, CSID)
);
CREATE INDEX tblDESCR_State ON tblDESCR (CID, CSID);

INSERT INTO tblRevisionHistory (Rev_ver, Rev_desc, Rev_author, Rev_date, Rev_memo)
  VALUES ('4.0', 'Item database', 'Tovric', 46005.0, NULL);
