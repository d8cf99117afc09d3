#pragma once
// A message body made ready for the reader: the HTML documents with remote images blocked
// and allowed, the trackers removed, or the linked plain text.
#include "reader/PreparedBody.h"

namespace nimbra::app {

using PreparedBody = reader::PreparedBody;

}  // namespace nimbra::app
