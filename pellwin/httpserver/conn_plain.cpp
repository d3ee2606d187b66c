/*
 * Instantiates the connection's member functions for the Plain transport alone.
 */
#include "httpserver/conn_impl.h"

namespace pellwin::httpserver {

template class Connection<Plain>;

}  // namespace pellwin::httpserver
