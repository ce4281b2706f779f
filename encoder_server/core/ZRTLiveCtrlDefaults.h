// Included by every .def file: every table macro its reader did not define means
// nothing. Deliberately without an include guard.

#ifndef ZRT_LIBRARY
#define ZRT_LIBRARY(name, major, minor, help, ...)
#endif
#ifndef ZRT_ENUM
// Each default here expands to nothing, so an enum entry's arguments are dropped without being
// expanded.
#define ZRT_ENUM(name, help)
#endif
#ifndef ZRT_VALUE
#define ZRT_VALUE(enumName, name, value)
#endif
#ifndef ZRT_END_ENUM
#define ZRT_END_ENUM(name)
#endif
#ifndef ZRT_INTERFACE
// The variadic tail is discarded along with the named arguments, so it need not make sense to a
// reader that ignores this entry.
#define ZRT_INTERFACE(name, base, attributes, help, ...)
#endif
#ifndef ZRT_END_INTERFACE
#define ZRT_END_INTERFACE(name)
#endif
#ifndef ZRT_PROPGET
#define ZRT_PROPGET(iface, dispid, name, ...)
#endif
#ifndef ZRT_PROPPUT
#define ZRT_PROPPUT(iface, dispid, name, ...)
#endif
#ifndef ZRT_METHOD
#define ZRT_METHOD(iface, dispid, name, ...)
#endif
#ifndef ZRT_DISPINTERFACE
#define ZRT_DISPINTERFACE(name, attributes, help, ...)
#endif
#ifndef ZRT_EVENT
#define ZRT_EVENT(iface, dispid, name, ...)
#endif
#ifndef ZRT_END_DISPINTERFACE
#define ZRT_END_DISPINTERFACE(name)
#endif
#ifndef ZRT_COCLASS
#define ZRT_COCLASS(name, attributes, help, ...)
#endif
#ifndef ZRT_IMPLEMENTS
#define ZRT_IMPLEMENTS(coclass, iface, attributes)
#endif
#ifndef ZRT_END_COCLASS
#define ZRT_END_COCLASS(name)
#endif
#ifndef ZIN
// The parameter markers default to nothing as well, so a reader that defines ZRT_METHOD but not
// these gets empty text wherever it expands its variadic arguments.
#define ZIN(type, name)
#endif
#ifndef ZOUT
#define ZOUT(type, name)
#endif
#ifndef ZINOUT
#define ZINOUT(type, name)
#endif
#ifndef ZRET
#define ZRET(type, name)
#endif
