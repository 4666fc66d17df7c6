#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the plug-in and its compiler helper (zelvorin-faustc) say to each other, one
// request and its reply at a time. Both messages are a header line followed by
// records, each a tag byte, the payload's length in decimal, a colon and the
// payload; the record tagged 'Z' ends a message.
namespace zelvorin
{
// One compilation for the helper: code whose library references already point into
// the library folder, and the back end (engineCompiled or engineInterpreter).
struct CompileRequest
{
    std::int32_t engine = 0;
    std::string libraryFolder;
    std::string code;
};

// The helper's answer, as far as it arrived.
struct CompileReply
{
    bool estimated = false;             // the memory estimate produced C++ ('M')
    std::uint64_t bytes = 0;            // the estimate
    bool outOfMemory = false;           // the helper ran out of memory ('O')
    std::string error;                  // libfaust's text: the estimate's ('E') or the factory's ('F')
    bool factoryFailed = false;         // the factory call returned nothing ('F')
    std::string factoryCode;            // the LLVM factory's machine code ('C')
    bool factoryVerified = false;       // an interpreter factory was made and left in the helper ('V')
    std::vector<std::string> libraries; // the files the factory read ('L', one each)
    bool complete = false;              // the end record arrived ('Z')
};

// Longest factory code and longest whole reply the plug-in accepts.
constexpr std::size_t maxFactoryCodeBytes = 64u << 20;
constexpr std::size_t maxReplyBytes = maxFactoryCodeBytes + (4u << 20);
constexpr std::size_t maxRequestBytes = 64u << 20;

std::string encodeRequest(const CompileRequest& request);

enum class RequestState
{
    incomplete, // a well-formed start; more is to come
    complete,   // one whole request and nothing after it
    malformed
};

RequestState decodeRequest(const std::string& bytes, CompileRequest& request);

// The header that starts every reply, and one record of it.
std::string replyHeader();
std::string replyRecord(char tag, std::string_view payload);

// Reads a reply that may have been cut short. False when what arrived is not a
// prefix of a well-formed reply: an unknown or misplaced record, a size out of
// bounds, bytes after the end record.
bool decodeReply(const std::string& bytes, CompileReply& reply);

// Whether the bytes are one whole, well-formed reply.
bool isWholeReply(const std::string& bytes);
} // namespace zelvorin
