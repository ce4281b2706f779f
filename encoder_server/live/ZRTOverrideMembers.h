// Included right before one interface's .def file inside a class that implements
// the interface: the table macros declare each member of the interface as an
// override, for the class to define. The .def file forgets them at its end.
// Deliberately without an include guard.
#define ZIN(type, name) type name
#define ZOUT(type, name) type* name
#define ZINOUT(type, name) type* name
#define ZRET(type, name) type* name
#define ZRT_PROPGET(iface, dispid, name, ...) HRESULT get_##name(__VA_ARGS__) override;
#define ZRT_PROPPUT(iface, dispid, name, ...) HRESULT put_##name(__VA_ARGS__) override;
#define ZRT_METHOD(iface, dispid, name, ...) HRESULT name(__VA_ARGS__) override;
