#pragma once
// Shared by the store's source files: how rows become records, how lists are coded into
// columns and parameters, and the column lists every query of one kind uses.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mime/Address.h"
#include "model/Message.h"
#include "model/Thread.h"
#include "store/Database.h"

namespace nimbra::storerows {

// Address lists as JSON arrays of {"name","email"}; "[]" if encoding fails.
std::string encodeAddresses(const std::vector<Address>& addresses);
// Any failure gives an empty list.
std::vector<Address> decodeAddresses(std::string_view json);

// UID lists are decimal UIDs joined by ","; empty and unreadable pieces are dropped.
std::string joinUIDs(const std::vector<std::uint32_t>& uids);
std::vector<std::uint32_t> decodeUIDs(std::string_view text);

// A list bound as one parameter (a JSON array) and read with json_each, so a statement
// text never depends on the length of the list.
std::string jsonArray(const std::vector<std::int64_t>& ids);
std::string jsonArray(const std::vector<std::string>& texts);

// A LIKE pattern that matches `text` literally somewhere inside; use with ESCAPE '\'.
std::string containsPattern(std::string_view text);

FolderRole folderRole(std::string_view raw);  // unknown text reads as other

// The message columns, table messages aliased m joined with folders f.
extern const char* const messageColumns;
MessageSummary readMessage(const DBRow& row);

// The outer head of the grouped thread query, up to the inner WHERE; the caller adds
// the inner conditions, then threadGroupTail.
// With `byThread`, the messages are read through the (account_id, thread_key) index: for
// queries narrowed to a list of threads.
std::string threadQueryHead(std::string_view latestExpression, bool byThread = false);
extern const char* const threadGroupTail;
ThreadSummary readThread(const DBRow& row);

}  // namespace nimbra::storerows
