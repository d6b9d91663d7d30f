/*
 * Runs the memory, string and file streams through reads, writes, seeks and resizes, checking
 * positions and exact bytes after each step. One shared sequence drives both a memory and a file
 * stream through the base interface, so its steps depend on the position left by the step before.
 * File cases work in a scratch folder and close a stream before reading its bytes back. Exact
 * transfers raise where plain ones return a short count.
 */
#include "platform/rtl/classes/streams.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/classes/files.h"
#include "platform/rtl/classes/stringlist.h"
#include "support/scratch.h"

namespace quorvix {
namespace {

using quorvix::testsupport::ScratchDir;

// The same sequence over a memory stream and a file stream: both follow
// TStream's contract.
void exerciseStream(TStream& s) {
  s.WriteString("hello world");
  EXPECT_EQ(s.Position(), 11);
  EXPECT_EQ(s.Size(), 11);
  // Offset -5 from the end of 11 bytes gives position 6, so a read asking for 100 returns just the
  // five bytes left.
  EXPECT_EQ(s.Seek(-5, soFromEnd), 6);
  EXPECT_EQ(s.ReadString(100), "world");
  EXPECT_EQ(s.Read(nullptr, 0), 0);
  char buf[128];
  EXPECT_EQ(s.Read(buf, 4), 0);  // at the end
  s.SetPosition(0);
  // Writing inside the data overwrites in place: one byte changes, the size stays 11 and the
  // position becomes 1.
  s.WriteString("J");
  EXPECT_EQ(s.Seek(0, soFromCurrent), 1);
  s.SetPosition(0);
  EXPECT_EQ(s.ReadString(5), "Jello");
  // Six bytes remain after position 5, so an exact read of 100 raises instead of returning a short
  // count.
  EXPECT_THROW(s.ReadBuffer(buf, 100), EReadError);
  EXPECT_THROW(s.Seek(-1, soFromBeginning), EStreamError);
  // Cuts off " world"; both callers then expect exactly "Jello" in the finished stream.
  s.SetSize(5);
  EXPECT_EQ(s.Size(), 5);
  EXPECT_LE(s.Position(), 5);
}

TEST(Streams, MemoryStreamFollowsTheContract) {
  TMemoryStream m;
  exerciseStream(m);
  EXPECT_EQ(m.Bytes(), "Jello");
}

TEST(Streams, FileStreamFollowsTheContract) {
  ScratchDir dir;
  {
    // The inner scope destroys the stream, and so closes the file, before its content is checked.
    TFileStream f(dir / "a.bin", fmCreate);
    exerciseStream(f);
  }
  EXPECT_EQ(ReadFileBytes(dir / "a.bin"), "Jello");
}

TEST(Streams, MemoryStreamWritesPastTheEndFillWithZeros) {
  TMemoryStream m;
  m.Seek(3, soFromBeginning);
  m.WriteString("x");
  EXPECT_EQ(m.Bytes(), std::string("\0\0\0x", 4));
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
  EXPECT_THROW(m.SetSize(-1), EStreamError);
}

TEST(Streams, CopyFromCopiesCountOrEverything) {
  TStringStream src("abcdef");
  TMemoryStream dst;
  src.SetPosition(2);
  EXPECT_EQ(dst.CopyFrom(src, 3), 3);
  EXPECT_EQ(dst.Bytes(), "cde");
  src.SetPosition(4);
  EXPECT_EQ(dst.CopyFrom(src, 0), 6);  // 0: all, from the start
  EXPECT_EQ(dst.Bytes(), "cdeabcdef");
  // Only "f" remains from position 5, so a count of 3 cannot be met.
  src.SetPosition(5);
  EXPECT_THROW(dst.CopyFrom(src, 3), EReadError);
}

TEST(Streams, StringStreamHoldsItsDataString) {
  TStringStream s("abc");
  EXPECT_EQ(s.Position(), 0);
  // A new string stream starts at position 0; without this seek, "de" would overwrite "ab" instead
  // of extending the data.
  s.Seek(0, soFromEnd);
  s.WriteString("de");
  EXPECT_EQ(s.DataString(), "abcde");
}

TEST(Streams, MemoryStreamsLoadAndSave) {
  ScratchDir dir;
  TStringStream a("one\r\ntwo");
  a.SaveToFile(dir / "m.txt");
  TMemoryStream b;
  b.LoadFromFile(dir / "m.txt");
  EXPECT_EQ(b.Bytes(), "one\r\ntwo");
  TMemoryStream c;
  a.SetPosition(3);
  c.LoadFromStream(a);  // whole source, whatever its position
  EXPECT_EQ(c.Bytes(), "one\r\ntwo");
  EXPECT_EQ(c.Position(), 0);
  TMemoryStream d;
  c.SaveToStream(d);
  EXPECT_EQ(d.Bytes(), c.Bytes());
  EXPECT_THROW(b.LoadFromFile(dir / "missing.txt"), EFOpenError);
}

TEST(Streams, FileStreamModesAndErrors) {
  ScratchDir dir;
  WriteFileBytes(dir / "r.txt", "data");
  {
    TFileStream r(dir / "r.txt", fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(r.Size(), 4);
    EXPECT_EQ(r.ReadString(10), "data");
    EXPECT_EQ(r.Write("x", 1), 0);  // read-only: nothing written
    EXPECT_THROW(r.WriteBuffer("x", 1), EWriteError);
  }
  {
    // This mode keeps the existing content: "DA" replaces two bytes of "data" and "ta" survives.
    TFileStream w(dir / "r.txt", fmOpenWrite);
    w.WriteString("DA");
  }
  EXPECT_EQ(ReadFileBytes(dir / "r.txt"), "DAta");
  {
    TFileStream rw(dir / "r.txt", fmOpenReadWrite);
    rw.Seek(0, soFromEnd);
    rw.WriteString("!");
    rw.SetPosition(0);
    EXPECT_EQ(rw.ReadString(10), "DAta!");
  }

  std::string missing = dir / "none.txt";
  try {
    TFileStream f(missing, fmOpenRead);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  std::string bad = dir / "no/such/dir/x.txt";
  try {
    TFileStream f(bad, fmCreate);
    FAIL() << "created a file in a missing folder";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + bad + "\". No such file or directory");
  }
  EXPECT_THROW(TFileStream(dir.str(), fmOpenRead), EFOpenError);  // a folder
}

TEST(Streams, StringsLoadFromAndSaveToStreams) {
  TStringList sl;
  sl.Add("a");
  sl.Add("b");
  TMemoryStream m;
  m.WriteString("head:");
  SaveStringsToStream(sl, m);
  EXPECT_EQ(m.Bytes(), "head:a\r\nb\r\n");
  // Skips the five bytes of "head:" so that they don't become part of the first line.
  m.SetPosition(5);
  TStringList back;
  LoadStringsFromStream(back, m);  // from the position on
  EXPECT_EQ(back.Text(), "a\r\nb\r\n");
  EXPECT_EQ(back.Count(), 2);
}

}  // namespace
}  // namespace quorvix
