# The item dialogs the programs share: the attribute-state tree, the attribute-state
# selection dialog, the item data sheet and the multiple item edit dialog, with the
# record they read item lists through and their pictures; the item export and
# import dialogs and the new-item wizard.
list(APPEND TOVBASE_SOURCES
  itemdlg/ItemNameRecord.cpp
  itemdlg/ItemDialogPictures.cpp
  itemdlg/DialogPlacement.cpp
  itemdlg/ItemStateTree.cpp
  itemdlg/ItemAttributeTreeDialog.cpp
  itemdlg/RemedyViewDlg.cpp
  itemdlg/ItemStateEditDialog.cpp
  itemdlg/ItemTransferDialog.cpp
  itemdlg/NewItemWizard.cpp)
# The data sheet plays an item's sound file.
list(APPEND TOVBASE_LIBS platform_media)
