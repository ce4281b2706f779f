# Anatomy pictures: device-independent bitmaps, the anatomy picture with its
# points, the point symbols and legend, and the image properties page.
list(APPEND TOVBASE_SOURCES
  anatomy/AnatomyDib2.cpp
  anatomy/AnatomyDib2Store.cpp
  anatomy/Dib.cpp
  anatomy/DibFormat.cpp
  anatomy/ImagePropertiesPage.cpp
  anatomy/PointLegendDialog.cpp
  anatomy/PointSymbols.cpp)
