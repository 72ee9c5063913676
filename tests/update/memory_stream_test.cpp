// The download buffer: appending and overwriting at the position, size changes, room made ahead
// for an announced length, growth without one, and the 32-bit limit.
#include "update/memory_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "update/allocation_seam.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"

namespace update {
namespace {

// Takes Size() bytes by length instead of stopping at a terminator, so the rows that end in zero
// bytes are compared in full. The result does not depend on the position.
std::string Contents(const TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

// Passes the length of the text, so no terminator reaches the stream and the position moves by
// exactly the characters shown in a row.
void Write(TMemoryStream& stream, const std::string& text) { stream.Write(text.data(), text.size()); }

// One row of the table: the steps run on a fresh stream, then contents and position are compared.
// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct StreamCase {
  const char* name;
  std::function<void(TMemoryStream&)> steps;
  // A std::string so that a row can hold zero bytes. Such a row must give the length, as in
  // std::string("ab\0\0", 4), or the text ends at the first zero.
  std::string contents;
  // Where the next write would start after the last step; it differs from the size once a row has
  // moved back or grown the stream.
  std::int32_t position;
};

class MemoryStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(MemoryStreamTest, HoldsWhatWasWrittenWithItsPosition) {
  const StreamCase& c = GetParam();
  TMemoryStream stream;
  c.steps(stream);
  EXPECT_EQ(Contents(stream), c.contents);
  EXPECT_EQ(stream.Position(), c.position);
}

INSTANTIATE_TEST_SUITE_P(Table, MemoryStreamTest,
                         ::testing::Values(StreamCase{"Empty", [](TMemoryStream&) {}, "", 0},
                                           StreamCase{"Appends",
                                                      [](TMemoryStream& s) {
                                                        // The first write leaves the position at 3 and the
                                                        // second starts there, so both end at 5.
                                                        Write(s, "abc");
                                                        Write(s, "de");
                                                      },
                                                      "abcde", 5},
                                           StreamCase{"EmptyWriteChangesNothing",
                                                      [](TMemoryStream& s) {
                                                        // A write of no bytes must leave the position at 2
                                                        // as well as the contents.
                                                        Write(s, "ab");
                                                        Write(s, "");
                                                      },
                                                      "ab", 2},
                                           StreamCase{"OverwritesInsideKeepingTheSize",
                                                      [](TMemoryStream& s) {
                                                        // Two bytes written at 1 replace "bc" and leave the
                                                        // position at 1 + 2 = 3. The size stays 6: a write
                                                        // that ends inside the contents must not cut off the
                                                        // tail.
                                                        Write(s, "abcdef");
                                                        s.SetPosition(1);
                                                        Write(s, "XY");
                                                      },
                                                      "aXYdef", 3},
                                           StreamCase{"OverwritesPastTheEnd",
                                                      [](TMemoryStream& s) {
                                                        // Three bytes written at 2 replace "cd" and add one
                                                        // more, so the size goes from 4 to 2 + 3 = 5.
                                                        Write(s, "abcd");
                                                        s.SetPosition(2);
                                                        Write(s, "XYZ");
                                                      },
                                                      "abXYZ", 5},
                                           StreamCase{"PositionHeldInsideTheSize",
                                                      [](TMemoryStream& s) {
                                                        Write(s, "ab");
                                                        // 9 lies past the two bytes held, so the position
                                                        // stops at 2. A later write can therefore leave no
                                                        // gap of unset bytes.
                                                        s.SetPosition(9);
                                                      },
                                                      "ab", 2},
                                           StreamCase{"ShrinkingClampsThePosition",
                                                      [](TMemoryStream& s) {
                                                        Write(s, "abcdef");
                                                        // The position was 6 after the write. It has to come
                                                        // down with the size, or it would point past the
                                                        // end.
                                                        s.SetSize(2);
                                                      },
                                                      "ab", 2},
                                           StreamCase{"GrowingFillsWithZeros",
                                                      [](TMemoryStream& s) {
                                                        Write(s, "ab");
                                                        // Only the size grows: the position stays at 2, so
                                                        // the next write would replace the zeros instead of
                                                        // following them.
                                                        s.SetSize(4);
                                                      },
                                                      std::string("ab\0\0", 4), 2},
                                           StreamCase{"ShrunkBytesComeBackAsZeros",
                                                      [](TMemoryStream& s) {
                                                        Write(s, "abcdef");
                                                        // Drops "cdef". If shrinking moved only the size and
                                                        // growing did not clear, the old "cd" would show up
                                                        // again in the next step.
                                                        s.SetSize(2);
                                                        s.SetSize(4);
                                                      },
                                                      std::string("ab\0\0", 4), 2},
                                           StreamCase{"ReserveChangesNoContents",
                                                      [](TMemoryStream& s) {
                                                        Write(s, "ab");
                                                        // Room is not size: after asking for 1 MiB the
                                                        // stream still holds two bytes.
                                                        s.Reserve(1 << 20);
                                                      },
                                                      "ab", 2},
                                           StreamCase{"ABodyLongerThanReserved",
                                                      [](TMemoryStream& s) {
                                                        // The announced length is a hint and not a limit: 3
                                                        // bytes already pass the 2 reserved, and 4 more
                                                        // follow, 7 in all.
                                                        s.Reserve(2);
                                                        Write(s, "abc");
                                                        Write(s, "defg");
                                                      },
                                                      "abcdefg", 7},
                                           StreamCase{"ClearEmpties",
                                                      [](TMemoryStream& s) {
                                                        Write(s, "abc");
                                                        // Must also take the position back to 0, so that "d"
                                                        // becomes the first byte and the position ends at 1.
                                                        s.Clear();
                                                        Write(s, "d");
                                                      },
                                                      "d", 1}),
                         [](const ::testing::TestParamInfo<StreamCase>& row) {
                           return std::string(row.param.name);
                         });

TEST(MemoryStreamRoom, AnAnnouncedLengthIsReservedAtOnceAndFilledWithoutGrowing) {
  TMemoryStream stream;
  stream.Reserve(1 << 20);
  // Exactly the announced length, with nothing added on top. The size stays 0, since reserving
  // writes nothing.
  EXPECT_EQ(stream.Capacity(), std::size_t{1} << 20);
  EXPECT_EQ(stream.Size(), 0);
  const std::string block(16 << 10, 'b');
  // 64 blocks of 16 KiB make exactly 1 MiB, so the last block ends at the edge of the room. A
  // stream that grew when full, before more bytes came, would fail the second capacity check.
  for (int i = 0; i < 64; ++i) Write(stream, block);
  EXPECT_EQ(stream.Size(), 1 << 20);
  EXPECT_EQ(stream.Capacity(), std::size_t{1} << 20) << "the body filled the room it was given";
  // A length the stream could never hold, or none, makes no room.
  for (std::int64_t length : {std::int64_t{0}, std::int64_t{-5}, TMemoryStream::kMaxSize + 1}) {
    // A new stream for each length, so room made for one cannot hide behind another. Reserve must
    // also return normally for these lengths: an exception would fail the test.
    TMemoryStream other;
    other.Reserve(length);
    EXPECT_EQ(other.Capacity(), 0u) << length;
  }
}

TEST(MemoryStreamRoom, WithoutALengthTheRoomAtLeastDoubles) {
  TMemoryStream stream;
  // Holds distinct capacities. A block that fits into the present room adds nothing, so the set's
  // size counts the growths.
  std::set<std::size_t> capacities;
  const std::string block(1000, 'b');
  for (int i = 0; i < 10000; ++i) {
    Write(stream, block);
    capacities.insert(stream.Capacity());
  }
  EXPECT_EQ(stream.Size(), 10'000'000);
  // Starting from 1000 bytes, 14 doublings give 16,384,000, the first room that holds 10,000,000.
  // With the starting room that makes 15 values; growing to the exact size each time would give
  // 10,000.
  EXPECT_LE(capacities.size(), 15u) << "grown a few times, not once per block";
  // The last doubling starts from a room too small for the contents, so its result stays below
  // twice the size.
  EXPECT_LT(stream.Capacity(), std::size_t{2} * 10'000'000);
}

// A process whose address space has no room twice the size held: the buffer takes a smaller share
// more, never the exact size block after block (buffer_growth_test.cpp weighs the bytes moved).
TEST(MemoryStreamRoom, WhenDoublingIsRefusedASmallerShareFollows) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::string block(16 << 10, 'b');
  // 1.5 MiB. Rooms that double from one 16 KiB block reach 1 MiB after six steps; the next
  // doubling would need 2 MiB and is refused, while half as much again just fits.
  const ScopedAllocationLimit limit(kMiB + kMiB / 2);
  TMemoryStream stream;
  std::set<std::size_t> capacities;
  for (std::size_t written = 0; written < kMiB + kMiB / 2; written += block.size()) {
    Write(stream, block);
    // Rooms up to 1 MiB come from ordinary doubling and are left out; what counts is what follows
    // the refusal.
    if (stream.Capacity() > kMiB) capacities.insert(stream.Capacity());
  }
  // One single step to 1.5 MiB. Growing by the exact size would have left 32 values here, one for
  // each 16 KiB block of the last half MiB.
  EXPECT_EQ(capacities, std::set<std::size_t>{kMiB + kMiB / 2});
}

TEST(MemoryStreamRoom, NoLargerRoomIsOutOfMemoryAndKeepsWhatWasWritten) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::string block(16 << 10, 'b');
  // Leaves 64 KiB above 1 MiB. One more 16 KiB block would fit by its exact size, yet the stream
  // is expected to give up instead of growing in such small steps.
  const ScopedAllocationLimit limit(kMiB + kMiB / 16);
  TMemoryStream stream;
  // Fills the 1 MiB room to its last byte, so the next write cannot succeed without growing.
  for (std::size_t written = 0; written < kMiB; written += block.size()) Write(stream, block);
  try {
    Write(stream, block);
    ADD_FAILURE() << "grew to " << stream.Capacity();
  } catch (const EOutOfMemory& e) {
    EXPECT_EQ(e.Message(), kOutOfMemory);
  }
  // The refused growth must leave the old buffer in place: neither size nor capacity has moved,
  // and the extra block is not counted.
  EXPECT_EQ(static_cast<std::size_t>(stream.Size()), kMiB);
  EXPECT_EQ(stream.Capacity(), kMiB);
}

TEST(MemoryStreamLimit, AWritePastTheSignedThirtyTwoBitSizeIsAStreamWriteError) {
  TMemoryStream stream;
  // The two bytes held make the first count too large as well: kMaxSize alone would be a permitted
  // size, but 2 + kMaxSize is not.
  Write(stream, "ab");
  // Only one byte stands behind the huge counts, so the check on the count has to come before any
  // copying.
  const char byte = 'x';
  // Refused before a byte is read or any memory is taken.
  for (std::size_t count : {static_cast<std::size_t>(TMemoryStream::kMaxSize),
                            static_cast<std::size_t>(TMemoryStream::kMaxSize) + 1}) {
    try {
      stream.Write(&byte, count);
      ADD_FAILURE() << "accepted " << count;
    } catch (const EWriteError& e) {
      EXPECT_EQ(e.Message(), kStreamWriteError);
    }
  }
  // Both refused writes leave the earlier contents as they were.
  EXPECT_EQ(Contents(stream), "ab");
}

}  // namespace
}  // namespace update
