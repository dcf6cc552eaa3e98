// The local servers and test PKI of the network tests, shared with this folder's programs.
#include "../http/support_servers.cpp"
