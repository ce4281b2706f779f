# The protocol store: the protocol database, its anatomy points, images,
# protocols, meridians and modifiers, and the protocol files.
list(APPEND TOVBASE_SOURCES
  protocol/AnatomyPoint.cpp
  protocol/Meridian.cpp
  protocol/ProtocolDatabase.cpp
  protocol/ProtocolFile.cpp
  protocol/ProtocolFileText.cpp
  protocol/ProtocolRows.cpp
  protocol/TovricImage.cpp
  protocol/TovricProtocol.cpp)
