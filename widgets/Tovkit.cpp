// The widget library. Its controls arrive module by module; this unit keeps the
// library a library until then.
namespace tovkit {
int LibraryRevision() { return 1; }
}
