// The serial encoder library. Its exported functions arrive in their own units;
// this unit keeps the library a library until then.
namespace ostlink {
int LibraryRevision() { return 1; }
}
