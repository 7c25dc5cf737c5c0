/*
 * Drives the parser of serial settings texts through two tables: good texts with the fields they
 * must yield, and bad ones that must raise a PortError of kind Settings. The loops trace the
 * current text, so a failure tells which row broke.
 */
#include "platform/serial/serial_settings.h"

#include <gtest/gtest.h>

#include "platform/serial/serial_port.h"

using platform::parseSerialSettings;
using platform::PortError;

TEST(SerialSettings, AcceptsEveryParityDataAndStopCombinationTheControlKnows) {
    struct Case {
        const char* text;
        int baud;
        char parity;
        // frameBits adds the start bit, the data bits, one parity bit unless parity is N, and the
        // stop bits: 19200,O,8,2 gives 1 + 8 + 1 + 2 = 12, but 9600,N,8,1 gives 1 + 8 + 0 + 1 =
        // 10.
        int data, stop, frameBits;
    } cases[] = {
        {"115200,N,8,1", 115200, 'N', 8, 1, 10}, {"9600,N,8,1", 9600, 'N', 8, 1, 10},
        {"300,E,7,1", 300, 'E', 7, 1, 10},       {"19200,O,8,2", 19200, 'O', 8, 2, 12},
        {"1200,M,5,1", 1200, 'M', 5, 1, 8},      {"2400,S,6,2", 2400, 'S', 6, 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto s = parseSerialSettings(c.text);
        EXPECT_EQ(s.baud, c.baud);
        EXPECT_EQ(s.parity, c.parity);
        EXPECT_EQ(s.dataBits, c.data);
        EXPECT_EQ(s.stopBits, c.stop);
        EXPECT_EQ(s.frameBits(), c.frameBits);
    }
}

TEST(SerialSettings, RefusesAnythingElseNamingTheText) {
    const char* bad[] = {"",
                         "115200",
                         "115200,N,8",
                         "115200,N,8,1,",
                         "115200,X,8,1",
                         "115200,n,8,1",
                         "115200,N,9,1",
                         "115200,N,4,1",
                         "115200,N,8,3",
                         "115200,N,8,1.5",
                         "-9600,N,8,1",
                         "0,N,8,1",
                         "96OO,N,8,1",
                         " 9600,N,8,1",
                         "9600,NN,8,1",
                         "99999999999,N,8,1",
                         "9600,,8,1"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        try {
            parseSerialSettings(text);
            ADD_FAILURE() << "accepted";
        } catch (const PortError& e) {
            EXPECT_EQ(e.kind(), PortError::Kind::Settings);
            // With the quotes around it the text must appear whole, so the leading space of "
            // 9600,N,8,1" has to survive into the message.
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + text + "\""), std::string::npos) << e.what();
        }
    }
}
