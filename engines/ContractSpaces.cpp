#include "engines/ContractSpaces.h"

#include <cstring>

bool ContractSpaces(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos, uint16_t& OutPos,
                    uint16_t InLeft, uint16_t OutRoom, const TabStopTable& Table, uint16_t& Column,
                    uint16_t& ContractPending) {
    const uint8_t* In = InBuffer + InPos;
    const uint8_t* const InEnd = In + InLeft;
    uint8_t* Out = OutBuffer + OutPos;
    uint8_t* const OutEnd = Out + OutRoom;
    unsigned Col = Column;
    unsigned Pending = ContractPending;
    // The next stop for the current run of spaces; out of date once Col has
    // passed it, and then looked up again.
    unsigned NextStop = 0;
    bool Ok = true;

    while (In < InEnd && Out < OutEnd) {
        const uint8_t Byte = *In;
        if (Byte == ' ') {
            ++Pending;
            if (++Col > MaxColumn) {
                Ok = false;
                break;
            }
            if (Col > NextStop) {
                NextStop = StopAtOrAfter(Table, static_cast<uint16_t>(Col));
            }
            if (Col == NextStop) {
                *Out++ = '\t';
                Pending = 0;
            }
        } else if (Byte == '\t') {
            if (++Col > MaxColumn) {
                Ok = false;
                break;
            }
            NextStop = StopAtOrAfter(Table, static_cast<uint16_t>(Col));
            Col = NextStop;
            *Out++ = '\t';
            Pending = 0;
        } else {
            if (Pending != 0) {
                const unsigned Room = static_cast<unsigned>(OutEnd - Out);
                if (Pending >= Room) {
                    // The byte waits for the next call, after the buffer has
                    // been written.
                    std::memset(Out, ' ', Room);
                    Out += Room;
                    Pending -= Room;
                    break;
                }
                std::memset(Out, ' ', Pending);
                Out += Pending;
                Pending = 0;
            }
            *Out++ = Byte;
            if (Byte == '\r') {
                Col = 0;
                NextStop = 0;
            } else if (Byte != '\n' && ++Col > MaxColumn) {
                Ok = false;
                break;
            }
        }
        ++In;
    }

    InPos = static_cast<uint16_t>(In - InBuffer);
    OutPos = static_cast<uint16_t>(Out - OutBuffer);
    Column = static_cast<uint16_t>(Col);
    ContractPending = static_cast<uint16_t>(Pending);
    return Ok;
}
