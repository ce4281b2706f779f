# Item store core: sortable lists, items and the item map, attributes and their
# states, item-attribute links, the record accessors and the item database.
list(APPEND TOVBASE_SOURCES
  item/SortableObList.cpp
  item/Item.cpp
  item/ItemRecords.cpp
  item/Char.cpp
  item/Descr.cpp
  item/ItemDatabase.cpp)
