-- The item database (item.mdb, and the template item_template.mdb that new item
-- databases are copied from). Columns stand in the order of the record accessors,
-- which read "SELECT *" rows by position. Texts keep to their widths, counted in
-- characters; keys are never reused. The file needs nothing of the program (no
-- collation or function of its own), so any SQLite tool can read, check and write
-- it; the program asks for its order without regard to case (NOCASEU) in its
-- statements.
-- Declared types say what kind of value a field gives to the recordsets: FLOAT is a
-- 4-byte float, DOUBLE an 8-byte one, BOOLEAN a yes/no value, TINYINT a byte.

CREATE TABLE tblRevisionHistory (
  Rev_id     INTEGER PRIMARY KEY AUTOINCREMENT,
  Rev_ver    TEXT CHECK (length(Rev_ver) <= 50),
  Rev_desc   TEXT CHECK (length(Rev_desc) <= 255),
  Rev_author TEXT CHECK (length(Rev_author) <= 50),
  Rev_date   REAL,
  Rev_memo   TEXT CHECK (length(Rev_memo) <= 1023)
);

-- Items (remedies). A name is unique whatever its letter case: merging two item
-- databases relies on the database refusing a second "arnica" beside "Arnica".
-- The index does that for ASCII letters; the item writers refuse the other twins
-- ("äpfel" beside "Äpfel") themselves, in the transaction of the write.
-- NameKey is the name as the program compares names (accents composed, letter case
-- folded), which no SQL function makes; KeyedName seals the key to the name it
-- was made from: the key's type and bytes (typeof(), hex()), then the name. A
-- tool that knows nothing of the key breaks the seal whatever it writes (a row
-- without a key, a rename, a key of its own): tblITEM_Unkeyed holds exactly the rows whose seal is
-- broken, whoever writes, and the program keys them and weighs them by their names
-- until then. The program adds the two columns and their indexes to a file that
-- lacks them, and records in a one-row table tblNameKeyRule (Rule TEXT) which
-- rule made the keys: a file that names another rule, or none, is keyed again whole.
CREATE TABLE tblITEM (
  IID           INTEGER PRIMARY KEY AUTOINCREMENT,
  ItemName      TEXT COLLATE NOCASE CHECK (length(ItemName) <= 50),
  AlternateName TEXT CHECK (length(AlternateName) <= 50),
  Notes         TEXT CHECK (length(Notes) <= 12286),
  Relevance     FLOAT,
  HelpURL       TEXT CHECK (length(HelpURL) <= 1023),
  AudioRef      TEXT CHECK (length(AudioRef) <= 255),
  "References"  TEXT CHECK (length("References") <= 255),
  NameKey       TEXT,
  KeyedName     TEXT
);
CREATE UNIQUE INDEX tblITEM_ItemName ON tblITEM (ItemName);
CREATE INDEX tblITEM_NameKey ON tblITEM (NameKey);
CREATE INDEX tblITEM_Unkeyed ON tblITEM (IID) WHERE KeyedName IS NOT typeof(NameKey) || hex(NameKey) || ItemName COLLATE BINARY;

-- Attributes ("characters"). Identifiers are given by the writer, so that an
-- attribute keeps its CID in every item database.
CREATE TABLE tblCHAR (
  CID              INTEGER PRIMARY KEY AUTOINCREMENT,
  CharName         TEXT CHECK (length(CharName) <= 50),
  Notes            TEXT CHECK (length(Notes) <= 1023),
  Required         BOOLEAN,
  DeltaType        TEXT CHECK (length(DeltaType) <= 8),
  MultistateType   TINYINT CHECK (MultistateType BETWEEN 0 AND 255),
  Availability     FLOAT,
  Reliability      FLOAT,
  Units            TEXT CHECK (length(Units) <= 50),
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
  CharStateName TEXT CHECK (length(CharStateName) <= 50),
  Notes         TEXT CHECK (length(Notes) <= 1023),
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
  TXT   TEXT CHECK (length(TXT) <= 1023),
  Notes TEXT CHECK (length(Notes) <= 1023),
  SEQ   INTEGER,
  PRIMARY KEY (IID, CID, CSID)
);
CREATE INDEX tblDESCR_State ON tblDESCR (CID, CSID);

INSERT INTO tblRevisionHistory (Rev_ver, Rev_desc, Rev_author, Rev_date, Rev_memo)
  VALUES ('4.0', 'Item database', 'Tovric', 46005.0, NULL);

-- The importance choices of an item (its Relevance), in the order of their key.
CREATE TABLE tblWeighting (
  ID          INTEGER PRIMARY KEY AUTOINCREMENT,
  Weight      SMALLINT CHECK (Weight BETWEEN -32768 AND 32767),
  Description TEXT CHECK (length(Description) <= 50)
);
INSERT INTO tblWeighting (ID, Weight, Description) VALUES
  (1, 0, 'None'), (2, 1, 'Lowest'), (3, 2, 'Very low'), (4, 3, 'Low'), (5, 4, 'Below average'),
  (6, 5, 'Average'), (7, 6, 'Above average'), (8, 7, 'High'), (9, 8, 'Very high'), (10, 9, 'Highest');
