// Reading the downloader tool's answers.
#include <gtest/gtest.h>

#include "capture/VideoToolAnswers.h"

using namespace vl4::capture;

TEST(VideoToolAnswers, FormatCodeOfTheBestLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "1"},
        {"18 mp4 640x360\n22 mp4 1280x720\n", "1"},                       // no "(best)"
        {"18 mp4 640x360\n22 mp4 1280x720 (best)\n", "22"},
        {"(best) 5 first\n", "1"},                                         // "(best)" at the line's start
        {"43 webm (best)\n22 mp4 (best)\n", "43"},                         // the first counts
        {"43 webm (best)", "1"},                                            // no line feed after it
        {"137+140 mp4 (best)\r\n", "137+140"},                             // CR LF lines read the same
        {"x(best)\n", ""},                                                  // no blank: empty code
        {"[info] formats\n251 webm audio only\n22 mp4 hd720 (best)\n", "22"},
        // Without "(best)": the last row of the tool's table, which lists its formats worst to best.
        {"[generic] tone: Downloading webpage\n[info] Available formats for tone:\n"
         "ID   EXT RESOLUTION | PROTO | VCODEC     ACODEC\n------------------------------------------------\n"
         "mpeg mp3 audio only | http  | audio only unknown\n", "mpeg"},
        {"ID  EXT  RESOLUTION\n--- ---- ----------\n"
         "139 m4a  audio only\n18  mp4  640x360\n22  mp4  1280x720\n", "22"},
        {"ID  EXT\n\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80 \xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\r\n"
         "hls-1 mp4\r\nhls-2 mp4\r\n", "hls-2"},                                   // a terminal's rule, CR LF lines
        {"format code  extension  resolution note\n140 m4a audio only\n137 mp4 1080p\n", "137"},
        {"ID EXT\n------\n18 mp4\n22 mp4 (best)\n37 mp4\n", "22"},             // "(best)" is kept where it stands
        // A format without sound is no song: the best one that has sound.
        {"ID  EXT  RESOLUTION | VCODEC     ACODEC\n-----------------------------------\n"
         "140 m4a  audio only | audio only mp4a.40.2\n18  mp4  640x360    | avc1.42001E mp4a.40.2\n"
         "137 mp4  1920x1080  | avc1.640028 video only\n248 webm 1920x1080  | vp9         video only\n", "18"},
        {"ID EXT\n------\n136 mp4 video only\n137 mp4 video only\n", "137"},  // none has sound: still the best
        {"ID EXT\n------\na mp4\nb mp4\n\n[info] Available formats for 2:\nID EXT\n------\nc mp4\n", "b"},
        {"ID EXT\n------\na mp4\nb mp4", "a"},                                    // the unfinished last line is not read
        {"ID EXT\n------\n", "1"},                                                   // a table without rows
        {"ERROR: [generic] None: Unable to download webpage: HTTP Error 404\n", "1"},
    };
    for (const auto& [list, code] : cases) EXPECT_EQ(ChooseFormatCode(list), code) << list;
}

TEST(VideoToolAnswers, MediaAddressAndFileNameLine) {
    struct Case {
        const char* answer;
        bool found;
        const char* address;
        bool hasName;
        const char* name;
        int addressPos, lineFeedPos;
    } cases[] = {
        {"http://m.example/v.mp4\nclip.mp4\n", true, "http://m.example/v.mp4", true, "clip.mp4", 0, 31},
        {"http://m.example/v.mp4\r\nclip.mp4\r\n", true, "http://m.example/v.mp4", true, "clip.mp4", 0, 33},
        {"WARNING: slow site\nhttps://m.example/v\nclip.webm\n", true, "https://m.example/v", true, "clip.webm", 0, 29},
        {"WARNING: one\r\nWARNING: two\nhttps://a/v\nn.mp4\n", true, "https://a/v", true, "n.mp4", 13, 30},
        // A second warning line stays and wins when it holds an address.
        {"WARNING: a\nWARNING: see http://help/x\nhttps://a/v\nn\n", true, "http://help/x", true, "https://a/v", 13, 38},
        // "http://" is taken wherever it stands, before "https://".
        {"https://s/v\nhttp://p/v\nname.mp4\n", true, "http://p/v", true, "name.mp4", 12, 31},
        {"http://p/v\n", true, "http://p/v", false, "", 0, 10},
        {"", false, "", false, "", -1, -1},
        {"ERROR: no video\n", false, "", false, "", -1, -1},
        {"http://p/v", false, "", false, "", 0, -1},  // no line feed after the address
    };
    for (const Case& c : cases) {
        MediaAddress m = FindMediaAddress(c.answer);
        EXPECT_EQ(m.found, c.found) << c.answer;
        EXPECT_EQ(m.address, c.found ? c.address : "") << c.answer;
        EXPECT_EQ(m.hasFileNameLine, c.hasName) << c.answer;
        EXPECT_EQ(m.fileNameLine, c.name) << c.answer;
        EXPECT_EQ(m.addressPos, c.addressPos) << c.answer;
        EXPECT_EQ(m.lineFeedPos, c.lineFeedPos) << c.answer;
    }
}

TEST(VideoToolAnswers, ExtensionKeepsTheFileInItsFolder) {
    struct Case {
        bool hasLine;
        const char* line;
        const char* ext;
    } cases[] = {
        {true, "My Clip.WEBM", "webm"},
        {true, "no dot here", ""},
        {false, "", "mp4"},
        {true, "a.b.M4a", "m4a"},
        {true, "x./../../etc/passwd", "etcpasswd"},
        {true, "x.mp4/../../evil", "evil"},
        {true, "x.mp4;rm -rf ~", "mp4rmrf"},
        {true, "x.\xc3\xa9mp3", "mp3"},
    };
    for (const Case& c : cases) EXPECT_EQ(MediaExtension(c.hasLine, c.line), c.ext) << c.line;
}
