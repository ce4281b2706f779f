# The item dialogs the programs share: the attribute-state tree, the attribute-state
# selection dialog, the item selection list, the item data sheet and the multiple
# item edit dialog, with the record they read item lists through and their
# pictures; the item export and import dialogs and the new-item wizard, and the
# port of the item store that runs them; the item lookup dialog and its lists.
list(APPEND TOVBASE_SOURCES
  itemdlg/ItemNameRecord.cpp
  itemdlg/ItemDialogPictures.cpp
  itemdlg/DialogPlacement.cpp
  itemdlg/ItemStateTree.cpp
  itemdlg/ItemSelectListCtrl.cpp
  itemdlg/ItemAttributeTreeDialog.cpp
  itemdlg/RemedyViewDlg.cpp
  itemdlg/ItemStateEditDialog.cpp
  itemdlg/ItemTransferDialog.cpp
  itemdlg/NotesTools.cpp
  itemdlg/NewItemWizard.cpp
  itemdlg/ItemStoreDialogs.cpp
  itemdlg/LookupListCtrls.cpp
  itemdlg/LookupDlg.cpp)
# The data sheet plays an item's sound file.
list(APPEND TOVBASE_LIBS platform_media)
