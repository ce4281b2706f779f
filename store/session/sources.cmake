# The session store: the session database, its records and lists, and its upgrade.
list(APPEND TOVBASE_SOURCES
  session/Client.cpp
  session/DisplayOrder.cpp
  session/Dosage.cpp
  session/HoldTray.cpp
  session/MeasurementTrace.cpp
  session/RevisionHistoryRecord.cpp
  session/SessionDatabase.cpp
  session/SessionRows.cpp
  session/SessionUpgrade.cpp
  session/TestFilter.cpp
  session/TestSession.cpp
  session/Tester.cpp
  session/TraceData.cpp)
