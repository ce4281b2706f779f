// Included at the end of every .def file: the table macros are forgotten, so the
// next reader of the table defines its own; not while ZRT_KEEP_TABLE_MACROS is
// defined (ZRTLiveCtrl.def, which reads all the files in a row). Deliberately
// without an include guard.
#ifndef ZRT_KEEP_TABLE_MACROS

#undef ZRT_LIBRARY
#undef ZRT_ENUM
#undef ZRT_VALUE
#undef ZRT_END_ENUM
#undef ZRT_INTERFACE
#undef ZRT_END_INTERFACE
#undef ZRT_PROPGET
#undef ZRT_PROPPUT
#undef ZRT_METHOD
#undef ZRT_DISPINTERFACE
#undef ZRT_EVENT
#undef ZRT_END_DISPINTERFACE
#undef ZRT_COCLASS
#undef ZRT_IMPLEMENTS
#undef ZRT_END_COCLASS
#undef ZIN
#undef ZOUT
#undef ZINOUT
#undef ZRET
#endif
