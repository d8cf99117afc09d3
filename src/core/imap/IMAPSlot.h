#pragma once
// Holds an IMAP connection's command slot for one scope; slots are granted in arrival order.
#include "imap/IMAPConnection.h"

namespace nimbra {

class IMAPConnection::Slot {
public:
    explicit Slot(IMAPConnection& connection) : connection_(connection) { connection_.acquire(); }
    ~Slot() { connection_.release(); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

private:
    IMAPConnection& connection_;
};

}  // namespace nimbra
