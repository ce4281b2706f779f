-- The protocol database (protocol.mdb). Columns stand in the order of the record
-- accessors, which read "SELECT *" rows by position. Texts compare without regard
-- to case (NOCASEU) and keep to their widths; keys are never reused.

CREATE TABLE tblSeq (
  SID     INTEGER PRIMARY KEY AUTOINCREMENT,
  SeqName TEXT COLLATE NOCASEU CHECK (length(SeqName) <= 50),
  Notes   TEXT COLLATE NOCASEU CHECK (length(Notes) <= 1023),
  ModDate REAL
);
