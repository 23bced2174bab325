// libntfs-3g loses inodes while files are changed through it (an extension
// record's inode while a file's runs move into extension records, among
// others); the leak checker of the sanitizer build is told that these are
// not ours. Compiled into the test programs that link the reference readers
// and into the image maker.
extern "C" const char* __lsan_default_suppressions() { return "leak:libntfs-3g.so\n"; }
