# The database core every store builds on: the abstract database and its data-load
# dialog, OLE DB error records and their dialog, the stores' text rule, the text
# columns' widths, compressed blocks, the new-name dialog and the ini preferences.

# The widths of the text columns, read from the schemas whenever one changes
# (store/core/TextWidths.h).
set(TOVBASE_SCHEMAS "${PROJECT_SOURCE_DIR}/resources/item.sql" "${PROJECT_SOURCE_DIR}/resources/protocol.sql"
    "${PROJECT_SOURCE_DIR}/resources/session.sql")
set(TOVBASE_GENERATED "${CMAKE_BINARY_DIR}/generated")
list(JOIN TOVBASE_SCHEMAS "|" schemas)
add_custom_command(OUTPUT "${TOVBASE_GENERATED}/store/core/SchemaWidths.h"
  COMMAND "${CMAKE_COMMAND}" "-DSQL=${schemas}" "-DOUTPUT=${TOVBASE_GENERATED}/store/core/SchemaWidths.h"
          -P "${PROJECT_SOURCE_DIR}/cmake/SchemaWidths.cmake"
  DEPENDS ${TOVBASE_SCHEMAS} "${PROJECT_SOURCE_DIR}/cmake/SchemaWidths.cmake"
  COMMENT "Reading the text columns' widths from the schemas"
  VERBATIM)

list(APPEND TOVBASE_SOURCES
  "${TOVBASE_GENERATED}/store/core/SchemaWidths.h"
  core/AbstractDatabase.cpp
  core/CrackStrVariant.cpp
  core/DataLoadDialog.cpp
  core/ErrorsDialog.cpp
  core/ISSHelper.cpp
  core/IniPrefs.cpp
  core/KeyedTables.cpp
  core/NewNameDlg.cpp
  core/OleDbErrors.cpp
  core/PassedOver.cpp
  core/RecordText.cpp
  core/References.cpp
  core/TextWidths.cpp
  core/ZLibBlock.cpp)
