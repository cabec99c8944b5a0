#include "engines/ExpandTabs.h"

#include <cstring>

bool ExpandTabs(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos, uint16_t& OutPos,
                uint16_t InLeft, uint16_t OutRoom, const TabStopTable& Table, uint16_t& Column,
                uint16_t& ExpandPending) {
    const uint8_t* In = InBuffer + InPos;
    const uint8_t* const InEnd = In + InLeft;
    uint8_t* Out = OutBuffer + OutPos;
    uint8_t* const OutEnd = Out + OutRoom;
    unsigned Col = Column;
    bool Ok = true;

    // Spaces still owed for the tab at In come first; the tab is consumed
    // once all of them are out.
    if (ExpandPending != 0) {
        const unsigned Owed = ExpandPending;
        const unsigned Now = Owed <= OutRoom ? Owed : OutRoom;
        std::memset(Out, ' ', Now);
        Out += Now;
        Col += Now;
        ExpandPending = static_cast<uint16_t>(Owed - Now);
        if (ExpandPending == 0) {
            ++In;
        }
    }

    while (In < InEnd && Out < OutEnd) {
        const uint8_t Byte = *In;
        if (Byte == '\t') {
            const unsigned Spaces = NextStopAfter(Table, static_cast<uint16_t>(Col));
            if (Col + Spaces > MaxColumn) {
                Ok = false;
                break;
            }
            const unsigned Room = static_cast<unsigned>(OutEnd - Out);
            if (Spaces > Room) {
                // The rest of this tab's spaces go out on the next call.
                std::memset(Out, ' ', Room);
                Out += Room;
                Col += Room;
                ExpandPending = static_cast<uint16_t>(Spaces - Room);
                break;
            }
            std::memset(Out, ' ', Spaces);
            Out += Spaces;
            Col += Spaces;
        } else if (Byte == '\r') {
            Col = 0;
            *Out++ = Byte;
        } else if (Byte == '\n') {
            *Out++ = Byte;
        } else {
            if (++Col > MaxColumn) {
                Ok = false;
                break;
            }
            *Out++ = Byte;
        }
        ++In;
    }

    InPos = static_cast<uint16_t>(In - InBuffer);
    OutPos = static_cast<uint16_t>(Out - OutBuffer);
    Column = static_cast<uint16_t>(Col);
    return Ok;
}
