#pragma once
// A USB serial adapter as a usb-serial driver and its chip handle it:
//
// - The host's buffer (a page, 4096 bytes) takes what is written; two bulk
//   transfers of up to one packet each are in flight at a time, refilled
//   from the buffer as each completes. A transfer goes out in the next bus
//   frame and is taken by the chip once its FIFO has room for it; its
//   completion is reported at the end of that frame.
// - The chip's FIFO feeds its UART, the simulated line, at the baud rate.
// - A change of RTS or DTR is a control request of its own: it reaches the
//   chip in the next frame, ahead of the bulk data of that frame, and takes
//   effect at once, whatever bytes are still in the host's buffer, in flight
//   or in the FIFO. The call returns at the end of that frame.
// - TIOCOUTQ counts the host's buffer and the transfers in flight, never the
//   chip's FIFO.
// - cdc_acm has no host buffer: each write() fills write URBs of up to 20
//   packets (1280 bytes at full speed), up to 16 in flight, and its TIOCOUTQ
//   counts every busy URB as full (acm_tty_chars_in_buffer(): "inaccurate
//   (overcounts)"), so a byte written alone is counted 1280 times over.
// - tcdrain waits until every transfer has completed; where the driver can
//   ask the chip (ftdi_sio: the live modem status, cp210x: the transmit
//   queue count) it then asks, one control request at a time, a jiffy apart,
//   until the chip says it is empty. Other drivers return at once.
// - TIOCSERGETLSR: ftdi_sio answers from the status the chip sends at the
//   head of every IN packet, at the latest once per latency-timer period
//   (16 ms): right after a write it still says "empty". The others do not
//   answer.
//
// The profile holds what differs between chips; a chip other than a UART
// (an FTDI in bit-bang mode, say) overrides the chip hooks.

#include <deque>
#include <string>
#include <vector>

#include "sim/adapter_model.h"
#include "sim/host_timing.h"

namespace sim {

struct UsbSerialProfile {
    std::string driver;                                // as sysfs names it: "ftdi_sio", "cp210x", "ch341-uart"
    std::size_t packetBytes;                           // the bulk-out packet, the most one transfer carries
    std::size_t fifoBytes;                             // the chip's transmit FIFO, the shift register besides
    bool drainAsksChip;                                // tcdrain asks the chip whether it has sent everything
    bool cachedLineStatus;                             // TIOCSERGETLSR is answered from the last status report
    Nanos statusPeriod = 16 * platform::kMillisecond;  // the latency timer
    // Where in a bus frame a control request and a bulk packet reach the chip.
    Nanos controlOffset = 20'000;
    Nanos bulkOffset = 100'000;
    // The host's side: its buffer (0: none, each write() goes straight into
    // transfers), the transfers in flight at once and the most one carries.
    std::size_t hostBufferBytes = 4096;
    std::size_t transfers = 2;
    std::size_t transferBytes = 0;  // 0: one packet
    // TIOCOUTQ counts each busy transfer as transferBytes, however few it holds.
    bool countsWholeTransfers = false;
    // Between two packets of one transfer (a full-speed frame carries 19).
    Nanos packetSpacing = 0;

    static UsbSerialProfile ftdi();    // FT232R
    static UsbSerialProfile cp210x();  // CP2102
    static UsbSerialProfile ch341();   // CH340
    static UsbSerialProfile cdcAcm();  // a CDC-ACM device (a microcontroller's USB serial)
};

class UsbSerialModel : public AdapterModel {
public:
    UsbSerialModel(platform::Clock& clock, std::string name, UsbSerialProfile profile);

    void setModemLine(platform::ModemLine line, bool asserted) override;
    void write(std::span<const std::uint8_t> bytes) override;
    void drain() override;
    std::optional<std::size_t> queuedForOutput() override;
    std::optional<bool> transmitterEmpty() override;

    const UsbSerialProfile& profile() const { return profile_; }
    // Control requests sent so far (modem lines, status questions): what the
    // driver costs the bus.
    std::uint64_t controlRequests() const { return controlRequests_; }

protected:
    // The chip's side. The defaults are a UART fed from the FIFO.
    // When the FIFO has room for `bytes` more, at the earliest.
    virtual Nanos chipRoomAt(std::size_t bytes) const;
    // The chip takes `bytes` at time t.
    virtual void chipTake(Nanos t, std::span<const std::uint8_t> bytes);
    // Whether the chip has sent everything it took by time t.
    virtual bool chipEmptyAt(Nanos t) const;
    virtual void chipSetModemLine(Nanos t, platform::ModemLine line, bool asserted);

    void advanceTo(Nanos t) override;
    void reset() override;

private:
    struct Transfer {
        std::vector<std::uint8_t> bytes;
        Nanos submitted;
        Nanos taken = -1;        // its last packet, by the chip; -1 not yet
        std::size_t handed = 0;  // bytes the chip took so far, packet by packet
    };
    std::size_t transferBytes() const { return profile_.transferBytes ? profile_.transferBytes : profile_.packetBytes; }
    // The next packet of the first transfer not yet taken whole.
    std::size_t nextPacketBytes(const Transfer& tr) const {
        return std::min(profile_.packetBytes, tr.bytes.size() - tr.handed);
    }
    // When the first transfer not yet taken will be taken, and when the host
    // next learns that one has completed.
    Nanos nextTakeAt() const;
    Nanos nextCompletionAt() const;
    void submitTransfers(Nanos t);
    // A control request submitted at t: when it reaches the chip.
    Nanos controlArrival(Nanos t) const { return nextUsbFrame(t) + profile_.controlOffset; }
    void waitForControlReturn(Nanos arrival);
    bool transfersDone() const { return hostBuffer_.empty() && inFlight_.empty(); }

    UsbSerialProfile profile_;
    std::deque<std::uint8_t> hostBuffer_;
    std::deque<Transfer> inFlight_;
    Nanos lastTaken_ = 0;  // the bulk pipe keeps its transfers in order
    Nanos advancedTo_ = 0;
    bool statusEmpty_ = true;  // the transmitter-empty flag of the last status report
    Nanos lastReport_ = 0;
    std::uint64_t controlRequests_ = 0;
};

}  // namespace sim
