-- The item database (item.mdb, and the template item_template.mdb that new item
-- databases are copied from). Columns stand in the order of the record accessors,
-- which read "SELECT *" rows by position. Texts compare without regard to case
-- (NOCASEU) and keep to their widths; keys are never reused.

CREATE TABLE tblRevisionHistory (
  Rev_id     INTEGER PRIMARY KEY AUTOINCREMENT,
  Rev_ver    TEXT COLLATE NOCASEU CHECK (length(Rev_ver) <= 50),
  Rev_desc   TEXT COLLATE NOCASEU CHECK (length(Rev_desc) <= 255),
  Rev_author TEXT COLLATE NOCASEU CHECK (length(Rev_author) <= 50),
  Rev_date   REAL,
  Rev_memo   TEXT COLLATE NOCASEU CHECK (length(Rev_memo) <= 1023)
);

INSERT INTO tblRevisionHistory (Rev_ver, Rev_desc, Rev_author, Rev_date, Rev_memo)
  VALUES ('4.0', 'Item database', 'Tovric', 46005.0, NULL);
