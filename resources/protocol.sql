-- The protocol database (protocol.mdb). Columns stand in the order of the record
-- accessors, which read "SELECT *" rows by position. Texts keep to their widths;
-- 16-bit columns (SMALLINT) keep to their range; keys are never reused. Dates are
-- OLE automation dates. The file needs nothing of the program (no collation or
-- function of its own); the program asks for its order and match without regard
-- to case (NOCASEU) in its statements.

-- Anatomy pictures; BlobData is the zlib-compressed picture block.
CREATE TABLE tblImages (
  IID              INTEGER PRIMARY KEY AUTOINCREMENT,
  ImageCode        TEXT CHECK (length(ImageCode) <= 10),
  ImageName        TEXT CHECK (length(ImageName) <= 50),
  IsDetailImage    BOOLEAN NOT NULL DEFAULT 0,
  Notes            TEXT CHECK (length(Notes) <= 1023),
  Width            SMALLINT CHECK (Width BETWEEN -32768 AND 32767),
  Height           SMALLINT CHECK (Height BETWEEN -32768 AND 32767),
  UncompressedSize INTEGER,
  BlobData         BLOB
);

-- Anatomy points; AudioBlob is the zlib-compressed point sound.
CREATE TABLE tblPoints (
  PID              INTEGER PRIMARY KEY AUTOINCREMENT,
  IID              INTEGER,
  SIID             INTEGER,
  MID              INTEGER,
  PointCode        TEXT CHECK (length(PointCode) <= 20),
  ModifierID       INTEGER,
  SeqOrder         SMALLINT CHECK (SeqOrder BETWEEN -32768 AND 32767),
  Symmetry         SMALLINT CHECK (Symmetry BETWEEN -32768 AND 32767),
  Description      TEXT CHECK (length(Description) <= 50),
  Notes            TEXT CHECK (length(Notes) <= 1023),
  X                SMALLINT CHECK (X BETWEEN -32768 AND 32767),
  Y                SMALLINT CHECK (Y BETWEEN -32768 AND 32767),
  X2               SMALLINT CHECK (X2 BETWEEN -32768 AND 32767),
  Y2               SMALLINT CHECK (Y2 BETWEEN -32768 AND 32767),
  UncompressedSize INTEGER,
  AudioBlob        BLOB
);
CREATE INDEX idxPointsOrder ON tblPoints (MID, Symmetry, SeqOrder);
CREATE INDEX idxPointsImage ON tblPoints (IID);
CREATE INDEX idxPointsDetailImage ON tblPoints (SIID);

CREATE TABLE tblMeridians (
  MID          INTEGER PRIMARY KEY AUTOINCREMENT,
  MeridianCode TEXT CHECK (length(MeridianCode) <= 8),
  MeridianName TEXT CHECK (length(MeridianName) <= 50),
  Notes        TEXT CHECK (length(Notes) <= 1023)
);

-- Point-code modifiers; the points name one by ModifierID.
CREATE TABLE tblPointCodeModifier (
  MID         INTEGER PRIMARY KEY AUTOINCREMENT,
  Code        TEXT CHECK (length(Code) <= 10),
  Description TEXT CHECK (length(Description) <= 50),
  Notes       TEXT CHECK (length(Notes) <= 1023)
);

-- Protocols; names compare without regard to case (NOCASE here for ASCII letters;
-- the program checks a new name against all letters).
CREATE TABLE tblSeq (
  SID     INTEGER PRIMARY KEY AUTOINCREMENT,
  SeqName TEXT COLLATE NOCASE CHECK (length(SeqName) <= 50),
  Notes   TEXT CHECK (length(Notes) <= 1023),
  ModDate REAL
);

-- The steps of the protocols. PID is not a foreign key: an imported step may
-- name a point this database does not have, and loading passes such rows over.
CREATE TABLE tblSeqDescr (
  SID      INTEGER,
  PID      INTEGER,
  SeqOrder SMALLINT CHECK (SeqOrder BETWEEN -32768 AND 32767),
  Notes    TEXT CHECK (length(Notes) <= 1023)
);
CREATE INDEX idxSeqDescrOrder ON tblSeqDescr (SID, SeqOrder);
