// The local servers of the network tests, shared with this folder's program.
#include "../http/support_servers.cpp"
