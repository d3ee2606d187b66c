/*
 * Instantiates the connection's member functions for the Secure transport alone.
 */
#include "httpserver/conn_impl.h"

namespace pellwin::httpserver {

template class Connection<Secure>;

}  // namespace pellwin::httpserver
