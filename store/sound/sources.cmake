# The point-sound player: point sounds stored in the protocol database, played
# through the media layer.
list(APPEND TOVBASE_SOURCES
  sound/OleDbWave.cpp)
list(APPEND TOVBASE_LIBS platform_media)
