// The encoder access server. Its live object, encoders and transports arrive in
// their own units; this unit keeps the library a library until then.
namespace zrtlive {
int LibraryRevision() { return 1; }
}
