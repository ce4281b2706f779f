-- The session database (session.mdb). Columns stand in the order of the record
-- accessors, which read "SELECT *" rows by position. Texts keep to their widths;
-- keys are never reused. Dates are OLE automation dates (days since 1899-12-30).
-- 16-bit columns keep to their range. The file needs nothing of the program (no
-- collation or function of its own); the program asks for its order without regard
-- to case (NOCASEU) in its statements.
-- There are no foreign keys: deleting a client or a tester leaves its sessions,
-- and deleting a session leaves its traces and tray items, to the program.

CREATE TABLE tblRevisionHistory (
  Rev_id     INTEGER PRIMARY KEY AUTOINCREMENT,
  Rev_ver    TEXT CHECK (length(Rev_ver) <= 50),
  Rev_desc   TEXT CHECK (length(Rev_desc) <= 255),
  Rev_author TEXT CHECK (length(Rev_author) <= 50),
  Rev_date   REAL,
  Rev_memo   TEXT CHECK (length(Rev_memo) <= 1023)
);

CREATE TABLE tblPatients (
  PatientID       INTEGER PRIMARY KEY AUTOINCREMENT,
  FirstName       TEXT CHECK (length(FirstName) <= 30),
  LastName        TEXT CHECK (length(LastName) <= 50),
  Address         TEXT CHECK (length(Address) <= 255),
  City            TEXT CHECK (length(City) <= 50),
  StateOrProvince TEXT CHECK (length(StateOrProvince) <= 20),
  PostalCode      TEXT CHECK (length(PostalCode) <= 20),
  Country         TEXT CHECK (length(Country) <= 50),
  PhoneNumber     TEXT CHECK (length(PhoneNumber) <= 30),
  FaxNumber       TEXT CHECK (length(FaxNumber) <= 30),
  EmailAddress    TEXT CHECK (length(EmailAddress) <= 50),
  Sex             INTEGER,
  Birthdate       REAL,
  Weight          INTEGER,
  Height          INTEGER
);
CREATE INDEX idxPatientsName ON tblPatients (LastName, FirstName);

-- BillingRate is currency: a fixed-point value in ten-thousandths.
CREATE TABLE tblTesters (
  TesterID     INTEGER PRIMARY KEY AUTOINCREMENT,
  FirstName    TEXT CHECK (length(FirstName) <= 50),
  LastName     TEXT CHECK (length(LastName) <= 50),
  Title        TEXT CHECK (length(Title) <= 50),
  Extension    TEXT CHECK (length(Extension) <= 30),
  WorkPhone    TEXT CHECK (length(WorkPhone) <= 30),
  HomePhone    TEXT CHECK (length(HomePhone) <= 50),
  EmailAddress TEXT CHECK (length(EmailAddress) <= 50),
  BillingRate  INTEGER DEFAULT 0
);

CREATE TABLE tblDosages (
  DosageId     INTEGER PRIMARY KEY AUTOINCREMENT,
  DisplayName  TEXT CHECK (length(DisplayName) <= 50),
  DisplayOrder INTEGER DEFAULT 0,
  Description  TEXT CHECK (length(Description) <= 255)
);

CREATE TABLE tblPotencies (
  PotencyID    INTEGER PRIMARY KEY AUTOINCREMENT,
  DisplayName  TEXT CHECK (length(DisplayName) <= 50),
  DisplayOrder INTEGER DEFAULT 0,
  Description  TEXT CHECK (length(Description) <= 255)
);

CREATE TABLE tblMitigatingFilters (
  FilterID     INTEGER PRIMARY KEY AUTOINCREMENT,
  DisplayName  TEXT CHECK (length(DisplayName) <= 50),
  DisplayOrder INTEGER DEFAULT 0,
  Description  TEXT CHECK (length(Description) <= 255),
  BuiltIn      INTEGER DEFAULT 0 CHECK (BuiltIn BETWEEN -32768 AND 32767)
);

CREATE TABLE tblHoldTrays (
  TrayID       INTEGER PRIMARY KEY AUTOINCREMENT,
  DisplayName  TEXT CHECK (length(DisplayName) <= 50),
  DisplayOrder INTEGER DEFAULT 0,
  Description  TEXT CHECK (length(Description) <= 1023),
  IsVisible    INTEGER DEFAULT 1 CHECK (IsVisible BETWEEN -32768 AND 32767),
  IsBuiltIn    INTEGER DEFAULT 0 CHECK (IsBuiltIn BETWEEN -32768 AND 32767)
);

-- Hold trays deleted in the preferences whose row stays because stored sessions
-- hold items in them: offered nowhere, shown with those sessions under their
-- name. A file without this table (written before it) has no deleted tray; the
-- program gives IsVisible no meaning.
CREATE TABLE tblDeletedTrays (
  TrayID INTEGER PRIMARY KEY
);

-- Read with "SELECT *": the column order is part of the format.
CREATE TABLE tblTrayItems (
  TrayItemID INTEGER PRIMARY KEY AUTOINCREMENT,
  TrayID     INTEGER,
  ItemName   TEXT CHECK (length(ItemName) <= 50),
  ItemID     INTEGER,
  PotencyID  INTEGER,
  FilterID   INTEGER,
  DosageID   INTEGER,
  SessionID  INTEGER
);
CREATE INDEX idxTrayItemsSession ON tblTrayItems (SessionID, TrayID);

CREATE TABLE tblSessions (
  SessionID   INTEGER PRIMARY KEY AUTOINCREMENT,
  PatientID   INTEGER,
  TesterID    INTEGER,
  Date        REAL,
  Description TEXT CHECK (length(Description) <= 65534),
  Notes       TEXT CHECK (length(Notes) <= 65534)
);
CREATE INDEX idxSessionsPatient ON tblSessions (PatientID, Date);

-- TraceData holds the samples as raw little-endian 32-bit values, UncompressedSize
-- its length in bytes (4 x the sample count).
CREATE TABLE tblTraces (
  TraceID          INTEGER PRIMARY KEY AUTOINCREMENT,
  SessionID        INTEGER,
  ItemString       TEXT CHECK (length(ItemString) <= 255),
  PointString      TEXT CHECK (length(PointString) <= 50),
  ItemID           INTEGER,
  PointID          INTEGER,
  PotencyID        INTEGER,
  DosageID         INTEGER,
  FilterID         INTEGER,
  Peak             INTEGER,
  Hold             INTEGER,
  "Drop"           INTEGER,
  GridX            INTEGER,
  GridY            INTEGER,
  UncompressedSize INTEGER,
  TraceData        BLOB
);
CREATE INDEX idxTracesSession ON tblTraces (SessionID);

INSERT INTO tblRevisionHistory (Rev_ver, Rev_desc, Rev_author, Rev_date, Rev_memo)
  VALUES ('6.0', 'Trace values in the 0 to 100 scale', 'Tovric', 46005.0, NULL);
