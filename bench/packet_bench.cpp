// Building and reading a typical 20-field game message, the work every request and answer pays.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "net/packet.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Counted so the figures show which paths allocate. None of these is inlined: GCC would then see
// malloc and free meet new and delete, and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* memory) noexcept {
    std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

using Tessel::Packet;

constexpr int kFields = 20;
const std::string kName = "player_name";
const std::string kGuild = "guild";
const std::string kGreeting =
    "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C";  // 4 CJK characters
const std::string kStatus = "a status line longer than SSO";

// The server's texts count a terminator byte.
void WriteText(Packet& p, const std::string& text, bool serverText) {
    if (serverText) {
        p.writeString(text + '\0');
    } else {
        p.writeString(text);
    }
}

// 6 ints, 4 shorts, 3 longs, 3 floats, 4 texts.
void WriteFields(Packet& p, bool serverTexts) {
    p.writeInt(1001);
    p.writeShort(7);
    p.writeLong(9007199254740993);
    WriteText(p, kName, serverTexts);
    p.writeInt(-42);
    p.writeFloat(12.34f);
    p.writeShort(-3);
    p.writeInt(65536);
    WriteText(p, kGuild, serverTexts);
    p.writeLong(-1);
    p.writeFloat(-0.5f);
    p.writeInt(123456789);
    p.writeShort(300);
    WriteText(p, kGreeting, serverTexts);
    p.writeInt(0);
    p.writeFloat(99.99f);
    p.writeLong(1234567890123);
    p.writeShort(1);
    p.writeInt(77);
    WriteText(p, kStatus, serverTexts);
}

void ReadFields(Packet& p) {
    benchmark::DoNotOptimize(p.readInt());
    benchmark::DoNotOptimize(p.readShort());
    benchmark::DoNotOptimize(p.readLong());
    benchmark::DoNotOptimize(p.readString());
    benchmark::DoNotOptimize(p.readInt());
    benchmark::DoNotOptimize(p.readFloat());
    benchmark::DoNotOptimize(p.readShort());
    benchmark::DoNotOptimize(p.readInt());
    benchmark::DoNotOptimize(p.readString());
    benchmark::DoNotOptimize(p.readLong());
    benchmark::DoNotOptimize(p.readFloat());
    benchmark::DoNotOptimize(p.readInt());
    benchmark::DoNotOptimize(p.readShort());
    benchmark::DoNotOptimize(p.readString());
    benchmark::DoNotOptimize(p.readInt());
    benchmark::DoNotOptimize(p.readFloat());
    benchmark::DoNotOptimize(p.readLong());
    benchmark::DoNotOptimize(p.readShort());
    benchmark::DoNotOptimize(p.readInt());
    benchmark::DoNotOptimize(p.readString());
}

void Report(benchmark::State& state, long allocationsBefore) {
    state.SetItemsProcessed(state.iterations() * kFields);
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocs/msg"] = static_cast<double>(g_allocations.load() - allocationsBefore) /
                                   static_cast<double>(state.iterations());
}

// What a script does: a new packet per message, grown as the fields arrive.
void BM_WriteNewPacket(benchmark::State& state) {
    const long before = g_allocations.load();
    for (auto _ : state) {
        Packet packet;
        packet.BeginPacket(12);
        WriteFields(packet, false);
        packet.EndPacket();
        benchmark::DoNotOptimize(packet.Buffer().data());
    }
    Report(state, before);
}
BENCHMARK(BM_WriteNewPacket);

// The field writes alone, into a packet that already has room.
void BM_WriteReusedPacket(benchmark::State& state) {
    Packet packet;
    packet.BeginPacket(12);
    WriteFields(packet, false);
    const long before = g_allocations.load();
    for (auto _ : state) {
        packet.SetPosition(6);
        WriteFields(packet, false);
        packet.EndPacket();
        benchmark::DoNotOptimize(packet.Buffer().data());
    }
    Report(state, before);
}
BENCHMARK(BM_WriteReusedPacket);

std::vector<uint8_t> ReceivedMessage() {
    Packet message(0);
    message.writeByte(12);
    WriteFields(message, true);
    return message.GetData();
}

// What the receive path does: the frame's bytes become a packet, read from after the code.
void BM_ReadReceivedPacket(benchmark::State& state) {
    const std::vector<uint8_t> frame = ReceivedMessage();
    const long before = g_allocations.load();
    for (auto _ : state) {
        Packet packet(frame);
        benchmark::DoNotOptimize(packet.readByte());
        ReadFields(packet);
    }
    Report(state, before);
}
BENCHMARK(BM_ReadReceivedPacket);

// The field reads alone.
void BM_ReadFields(benchmark::State& state) {
    Packet packet(ReceivedMessage());
    const long before = g_allocations.load();
    for (auto _ : state) {
        packet.SetPosition(1);
        ReadFields(packet);
    }
    Report(state, before);
}
BENCHMARK(BM_ReadFields);

}  // namespace
