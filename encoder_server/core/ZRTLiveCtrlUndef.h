// Included at the end of ZRTLiveCtrl.def: the table macros are forgotten, so the
// next reader of the table defines its own. Deliberately without an include guard.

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
