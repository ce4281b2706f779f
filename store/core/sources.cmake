# The database core every store builds on: the abstract database and its data-load
# dialog, OLE DB error records and their dialog, the stores' text rule, compressed
# blocks, the new-name dialog and the ini preferences.
list(APPEND TOVBASE_SOURCES
  core/AbstractDatabase.cpp
  core/CrackStrVariant.cpp
  core/DataLoadDialog.cpp
  core/ErrorsDialog.cpp
  core/ISSHelper.cpp
  core/IniPrefs.cpp
  core/NewNameDlg.cpp
  core/OleDbErrors.cpp
  core/RecordText.cpp
  core/ZLibBlock.cpp)
