# Item store: sortable lists, items and the item map, attributes and their
# states, item-attribute links, the record accessors and the item database; the
# item search, the item model with its attribute tree, and the merge; the port
# through which they run the item dialogs.
list(APPEND TOVBASE_SOURCES
  item/SortableObList.cpp
  item/Item.cpp
  item/ItemRecords.cpp
  item/ItemNameClaim.cpp
  item/Char.cpp
  item/Descr.cpp
  item/ReferringRows.cpp
  item/ItemDatabase.cpp
  item/IdentCond.cpp
  item/ItemSearch.cpp
  item/SECTreeNode.cpp
  item/ItemDialogs.cpp
  item/AttributeGraph.cpp
  item/AttributeMatch.cpp
  item/AttributeTree.cpp
  item/AttributeDelete.cpp
  item/ItemModel.cpp
  item/ItemMerge.cpp)
# The item model is a presentation model.
list(APPEND TOVBASE_LIBS platform_mvc)
