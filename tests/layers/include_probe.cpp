// Compiled against the art library's include path with one header named by PROBE_HEADER: the
// build must refuse another library's private header and accept a public one.
#include PROBE_HEADER
