/*
 * Checks the byte format spoken with the compiler helper, without starting a process. A message is
 * a header line followed by records made of a one-letter tag, a decimal length, a colon and that
 * many payload bytes, so a payload may hold anything. The decoders have to tell whole messages
 * from beginnings that may still grow and from bytes that nothing further can make valid. Most
 * reply cases are spelled out byte by byte, so they hold even if encoder and decoder change
 * together.
 */
#include "pipeline/CompilerProtocol.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvorin
{
namespace
{
const std::string header = "zelvorin-faustc reply 1\n";

TEST(CompilerProtocolTest, RequestsSurviveTheRoundTrip)
{
    CompileRequest request;
    request.engine = 2;
    request.libraryFolder = "/home/u/.config/Zelvorin/faust-libraries";
    // The payload looks like an end record in one place and holds a NUL in another. The NUL is
    // added separately, since inside the literal it would end the string.
    request.code = std::string("process = _, _; // \"quoted\" Z0: and a NUL ") + '\0' + " byte\n";
    CompileRequest decoded;
    ASSERT_EQ(decodeRequest(encodeRequest(request), decoded), RequestState::complete);
    EXPECT_EQ(decoded.engine, 2);
    EXPECT_EQ(decoded.libraryFolder, request.libraryFolder);
    EXPECT_EQ(decoded.code, request.code);

    const auto bytes = encodeRequest(request);
    // Runs from the empty string to one byte short of the whole request, as when it arrives in
    // pieces.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_EQ(decodeRequest(bytes.substr(0, length), decoded), RequestState::incomplete) << length;
    // This and the checks below must fail at once rather than ask for more bytes: a second request
    // behind the first, another number in the header, a bad record and an absurd length.
    EXPECT_EQ(decodeRequest(bytes + bytes, decoded), RequestState::malformed);
    EXPECT_EQ(decodeRequest("zelvorin-faustc request 2\n", decoded), RequestState::malformed);
    EXPECT_EQ(decodeRequest("zelvorin-faustc request 1\nS1:x", decoded), RequestState::malformed);
    EXPECT_EQ(decodeRequest("zelvorin-faustc request 1\nG999999999999:", decoded), RequestState::malformed);
}

struct ReplyCase
{
    const char* name;
    std::string bytes;
    bool readable;
    // Checked only for readable replies. Readable but not complete means that more bytes could
    // still finish the reply.
    bool complete;
};

TEST(CompilerProtocolTest, RepliesAreReadStrictly)
{
    // M1:0C30:abc announces 30 bytes and brings 3, so it is merely unfinished. C999999999: is
    // refused on its length alone, before any payload arrives.
    const ReplyCase cases[] = {
        {"nothing yet", "", true, false},
        {"half a header", header.substr(0, 9), true, false},
        {"a wrong header", "zelvorin-faustc reply 2\n", false, false},
        {"a factory", header + "M4:1024C3:abcL8:/f/a.libL8:/f/b.libZ0:", true, true},
        {"an interpreter factory left in the helper", header + "M1:0V0:L8:/f/a.libZ0:", true, true},
        {"a verified factory with a payload", header + "M1:0V1:xZ0:", false, false},
        {"code and a verified factory", header + "M1:0C1:xV0:Z0:", false, false},
        {"an estimate error", header + "E12:syntax errorZ0:", true, true},
        {"an empty estimate error", header + "E0:Z0:", true, true},
        {"a factory error", header + "M1:0F5:wrongZ0:", true, true},
        {"over the memory limit", header + "M9:999999999Z0:", true, true},
        {"out of memory after the estimate", header + "M1:0O0:Z0:", true, true},
        {"cut inside a length", header + "M1:0C3", true, false},
        {"cut inside a payload", header + "M1:0C30:abc", true, false},
        {"cut after a tag", header + "M1:0C", true, false},
        {"an unknown tag", header + "X1:0Z0:", false, false},
        {"code before the estimate", header + "C3:abcZ0:", false, false},
        {"libraries without code", header + "M1:0L3:a.bZ0:", false, false},
        {"two estimates", header + "M1:0M1:0Z0:", false, false},
        {"anything after the end", header + "E0:Z0:Z0:", false, false},
        {"an end with a payload", header + "E0:Z1:x", false, false},
        {"an estimate that is not a number", header + "M2:1xZ0:", false, false},
        {"an estimate beyond 64 bits", header + "M20:99999999999999999999Z0:", false, false},
        {"empty code", header + "M1:0C0:Z0:", false, false},
        {"code past the size limit", header + "M1:0C999999999:", false, false},
        {"a length with a sign", header + "M1:0C-3:abc", false, false},
        {"a length too long to be one", header + "E12345678901:", false, false},
        {"a library with a NUL", header + "M1:0C1:aL3:a" + std::string(1, '\0') + "bZ0:", false, false},
    };
    for (const auto& c : cases)
    {
        CompileReply reply;
        EXPECT_EQ(decodeReply(c.bytes, reply), c.readable) << c.name;
        if (c.readable)
            EXPECT_EQ(reply.complete, c.complete) << c.name;
    }
}

TEST(CompilerProtocolTest, AWholeReplyEndsWithItsEndRecord)
{
    EXPECT_TRUE(isWholeReply(header + "E0:Z0:"));
    EXPECT_FALSE(isWholeReply(header + "E0:"));
    // The last three bytes are the payload of C3:, not an end record, so looking at the end of the
    // text is not enough.
    EXPECT_FALSE(isWholeReply(header + "M1:0C3:Z0:"));
    EXPECT_FALSE(isWholeReply("Z0:"));
}

TEST(CompilerProtocolTest, ARepliedFactoryKeepsItsParts)
{
    // The length is given because the text starts with a NUL. The literal is split because the E
    // would otherwise be read as a further hex digit of \x7f.
    const auto code = std::string("\0\x7f"
                                  "ELF",
                                  5);
    const auto bytes = replyHeader() + replyRecord('M', "4096") + replyRecord('C', code) +
                       replyRecord('L', "/f/a.lib") + replyRecord('Z', {});
    CompileReply reply;
    ASSERT_TRUE(decodeReply(bytes, reply));
    EXPECT_TRUE(reply.complete);
    EXPECT_TRUE(reply.estimated);
    EXPECT_EQ(reply.bytes, 4096u);
    EXPECT_EQ(reply.factoryCode, code);
    EXPECT_EQ(reply.libraries, (std::vector<std::string>{"/f/a.lib"}));
    EXPECT_FALSE(reply.factoryFailed);
    EXPECT_FALSE(reply.outOfMemory);
}
} // namespace
} // namespace zelvorin
