/*
 * Tests CCommunicator: the exact bytes of a packet, delivery of a peer's packets to the registered
 * handlers, dropping of short or foreign packets, unknown categories, decoding order across
 * connections, sending to itself, and how SendMessage compares addresses. The fixture registers
 * the message-processor subsystem and two handlers that record into CSeen. It then builds a
 * communicator on a system-chosen port and runs it as a task it does not own. CommunicatorSetUp
 * checks that a communicator cannot be built without the processor.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/serial.h"
#include "foundation/string_format.h"
#include "net/communicator.h"
#include "net/message_processor.h"
#include "net/tests/net_fixture.h"

namespace {

using dez::message::CMessage;
using dez::message::CProcessHeader;
using dez::sock::CCommunicator;
using dez::sock::CSocketOut;
using rawpeer::Bytes;
using rawpeer::Frame;
using rawpeer::Hex;
using vorn_test::WaitUntil;

// Has no fields beyond the base message; the first test checks every byte of its packet.
class CShutDownMessage : public CMessage {
public:
    CShutDownMessage() : CMessage("_cat_dao_system_plus", 255, 0) {}
    const char* GetTypeName() const override { return "msg_ShutDown"; }
};

class CTextMessage : public CMessage {
public:
    CTextMessage() : CMessage("_cat_test", 128, 0) {}
    const char* GetTypeName() const override { return "msg_Text"; }
    // The text follows the base fields, and Load reads in the same order, so a saved and loaded
    // message keeps its text.
    bool Save(QBuffer& buffer) const override { return CMessage::Save(buffer) && buffer.AddString(text.c_str()); }
    void Load(dez::serial::TReadPtr& cursor) override {
        CMessage::Load(cursor);
        dez::serial::ReadString(cursor, text, this);
    }
    std::string text;
};

// Records what reaches the handlers.
class CSeen : public dez::message::CMessageHandler {
public:
    struct CItem {
        std::string type;
        std::string text;
        uint64_t id;
        uint32_t connectionId;
        dez::CAddress sender;
    };
    // Records the type, text, id, connection id and sender. The mutex is there because Process and
    // the test's polling through Count and Items may run on different threads.
    void Process(std::shared_ptr<CMessage>& message, const CProcessHeader& header) override {
        CItem item{message->GetTypeName(), "", message->GetID(), header.GetConnectionId(), header.GetSender()};
        if (auto* text = dynamic_cast<CTextMessage*>(message.get()))
            item.text = text->text;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_items.push_back(item);
    }
    // Returns a copy, so the caller reads without holding the lock.
    std::vector<CItem> Items() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_items;
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_items.size();
    }

private:
    std::mutex m_mutex;
    std::vector<CItem> m_items;
};

// Only port 0, so the system picks the communicator's port.
dez::tools::CRangeSet AnyPort() {
    dez::tools::CRangeSet set;
    set.AddRange(0, 0);
    return set;
}

class Communicator : public ::testing::Test {
protected:
    // The handlers are registered before the communicator is built. The test waits until the
    // stopped event clears, so the component is running before m_port is read from its bound
    // address.
    void SetUp() override {
        dez::message::CMessageProcessorSub::Register();
        auto& processor = dez::message::GetMessageProcessorSub()->GetProcessor();
        dez::message::CMessageProcessor::RegisterMessageHandler<CShutDownMessage>(processor, m_seen);
        dez::message::CMessageProcessor::RegisterMessageHandler<CTextMessage>(processor, m_seen);
        m_comm = std::make_unique<CCommunicator>(AnyPort());
        ASSERT_TRUE(m_comm->IsOk()) << m_comm->GetError().GetText();
        m_app.Manager().Execute(dez::NonOwning(static_cast<dez::sock::CSocketIn*>(m_comm.get())));
        ASSERT_TRUE(WaitUntil([&] { return !m_comm->GetStoppedEvent().GetEvent().GetState(); }));
        m_port = static_cast<uint16_t>(m_comm->GetConnection()->GetAddress().port);
    }
    void TearDown() override { m_comm.reset(); }

    // PrepareMessage fills the body and the info header, and BuildPacket joins info, process
    // header and body into one packet, returned here as plain bytes.
    Bytes Packet(CMessage& message, CProcessHeader& header) {
        QBuffer body;
        dez::comm::CMessageInfoHeader info;
        CCommunicator::PrepareMessage(message, 200, body, info);
        auto packet = CCommunicator::BuildPacket(body.GetData(), body.GetSize(), info, header);
        return Bytes(packet->GetData(), packet->GetData() + packet->GetSize());
    }

    vorn_test::CTaskApp m_app;
    std::shared_ptr<CSeen> m_seen = std::make_shared<CSeen>();
    std::unique_ptr<CCommunicator> m_comm;
    uint16_t m_port = 0;
};

// The eight bytes of v, lowest first; 74 shows as "4A 00 00 00 00 00 00 00".
Bytes Le64(uint64_t v) { return rawpeer::U64(v); }

// The info header carries its own id at bytes 5..12, and the body's id at bytes 65..72 equals the
// message's id. On the wire the 74 bytes follow an 8-byte size, 8 + 74 = 82, and the last 14 bytes
// are the body.
TEST_F(Communicator, TheShutDownPacketHas74BytesAnd82Framed) {
    CShutDownMessage message;
    CProcessHeader header;
    const Bytes packet = Packet(message, header);
    ASSERT_EQ(packet.size(), 74u);
    Bytes infoId(packet.begin() + 5, packet.begin() + 13), bodyId(packet.begin() + 65, packet.begin() + 73);
    EXPECT_NE(infoId, bodyId);
    EXPECT_EQ(bodyId, Le64(message.GetID()));
    // The <id:8> and <id2:8> placeholders take the two ids read from the packet itself.
    EXPECT_EQ(packet, Hex("E3 62 34 01 FF <id:8> 00 \"_cat_dao_system_plus\" 00 \"msg_ShutDown\" 00 | 00 x12 |"
                          " E3 62 34 01 FF <id2:8> 00",
                          {{"id", infoId}, {"id2", bodyId}}));

    // Over the wire: the same bytes behind their size.
    rawpeer::CListener listener;
    // A packed endpoint with no receive task, connected to the raw listener the test reads from.
    CSocketOut out(dez::CAddress(listener.Port(), "127.0.0.1"), 1, 0);
    auto peer = listener.Accept();
    ASSERT_TRUE(peer);
    dez::CError error;
    CProcessHeader empty;
    ASSERT_TRUE(m_comm->SendMessage(out, message, 0, empty, error)) << error.GetText();
    const Bytes wire = peer->Read(82);
    ASSERT_EQ(wire.size(), 82u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 8), Hex("4A 00 00 00 00 00 00 00"));
    EXPECT_EQ(Bytes(wire.end() - 14, wire.end()), Hex("E3 62 34 01 FF <id:8> 00", {{"id", bodyId}}));
}

TEST_F(Communicator, APeerReachesTheHandlersWhichSeeTheBodysId) {
    auto peer = rawpeer::Connect(m_port);
    ASSERT_TRUE(peer);
    CTextMessage message;
    message.text = "hello";
    // The sender is carried in the process header: the handler sees it unchanged, along with the
    // body's id and a nonzero connection id for a packet that came over TCP.
    CProcessHeader header(dez::CAddress(4000, "peerhost", "{ID}"), 0);
    ASSERT_TRUE(peer->Write(Frame(Packet(message, header))));
    ASSERT_TRUE(WaitUntil([&] { return m_seen->Count() == 1; }));
    const auto item = m_seen->Items()[0];
    EXPECT_EQ(item.text, "hello");
    EXPECT_EQ(item.id, message.GetID());
    EXPECT_NE(item.connectionId, 0u);
    EXPECT_EQ(item.sender, dez::CAddress(4000, "peerhost", "{ID}"));
}

TEST_F(Communicator, ShortAndForeignPacketsAreDroppedAndTheConnectionStays) {
    auto peer = rawpeer::Connect(m_port);
    ASSERT_TRUE(peer);
    CTextMessage message;
    message.text = "after";
    CProcessHeader header;
    Bytes foreign = Packet(message, header);
    foreign[0] = 0xE4; // 20210404
    // One write holds three frames: 13 zero bytes, which are too short for a header, the
    // foreign-version packet, and a good packet. Only the third reaches the handler, which shows
    // the connection survives both drops.
    ASSERT_TRUE(peer->Write(rawpeer::Join({Frame(Bytes(13, 0)), Frame(foreign), Frame(Packet(message, header))})));
    ASSERT_TRUE(WaitUntil([&] { return m_seen->Count() == 1; }));
    EXPECT_EQ(m_app.Count("CMessageCommunicator::WhenReceive: Invalid message header, size=13: ignored"), 1u);
    EXPECT_EQ(m_app.Count("CMessageCommunicator::WhenReceive: Not compartible version 20210404 (must be 20210403): "
                          "ignored"),
              1u);
    EXPECT_EQ(m_seen->Items()[0].text, "after");
}

TEST_F(Communicator, AnUnknownCategoryIsTracedWithTheOriginator) {
    // The category "cat" has no registered handler. WhenReceive is called directly with connection
    // 7, and WaitForQueue lets the decoding queue finish before the log is counted.
    dez::comm::CMessageInfoHeader info("type", "cat", 128);
    CProcessHeader header;
    QBuffer body;
    CTextMessage message;
    message.Save(body);
    auto packet = CCommunicator::BuildPacket(body.GetData(), body.GetSize(), info, header);
    m_comm->WhenReceive(packet, 7);
    m_comm->WaitForQueue();
    EXPECT_EQ(m_app.Count("CMessageCommunicator::ProcessQueueItem (cat:type): \"Category \"cat\" has been not "
                          "found\"; Originator: \"/0\""),
              1u);
    // A packet cut short fails while loading and is dropped the same way.
    auto cut = std::make_shared<QBuffer>();
    // Only the first 20 bytes of the same packet.
    cut->Add(packet->GetData(), 20);
    m_comm->WhenReceive(cut, 7);
    m_comm->WaitForQueue();
    EXPECT_EQ(m_app.Count("Invalid deserialization"), 1u);
}

// Packets of several connections are decoded in the order WhenReceive queued them.
class COrderedCommunicator : public CCommunicator {
public:
    COrderedCommunicator() : CCommunicator(AnyPort()) {}
    // Stop comes before WaitForQueue, so the queue is drained before the base destructor runs.
    ~COrderedCommunicator() override {
        Stop();
        WaitForQueue();
    }
    // ProcessMessage records the decoding order. The two vectors are equal only when packets were
    // decoded in the order they were queued.
    void WhenReceive(std::shared_ptr<QBuffer>& pack, uint32_t id) override {
        // Recorded and queued in one step, so the record is the queue's order.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_received.push_back(pack.get());
        CCommunicator::WhenReceive(pack, id);
    }
    void ProcessMessage(dez::comm::CMessageInfoHeader& info, uint64_t infoLength, CProcessHeader& header,
                        uint64_t headerLength, std::shared_ptr<QBuffer>& pack) override {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_decoded.push_back(pack.get());
        }
        CCommunicator::ProcessMessage(info, infoLength, header, headerLength, pack);
    }
    std::mutex m_mutex;
    std::vector<const void*> m_received, m_decoded;
};

// Two peers write 100 identical frames each, at the same time, so packets of both connections are
// interleaved in the queue; the test waits for all 200 handler calls before comparing.
TEST_F(Communicator, TwoConnectionsAreDecodedInReceiveOrder) {
    COrderedCommunicator comm;
    m_app.Manager().Execute(dez::NonOwning(static_cast<dez::sock::CSocketIn*>(&comm)));
    const auto port = static_cast<uint16_t>(comm.GetConnection()->GetAddress().port);
    auto a = rawpeer::Connect(port), b = rawpeer::Connect(port);
    ASSERT_TRUE(a && b);
    CTextMessage message;
    CProcessHeader header;
    const Bytes frame = Frame(Packet(message, header));
    std::thread ta([&] {
        for (int i = 0; i < 100; ++i)
            a->Write(frame);
    });
    std::thread tb([&] {
        for (int i = 0; i < 100; ++i)
            b->Write(frame);
    });
    ta.join();
    tb.join();
    ASSERT_TRUE(WaitUntil([&] { return m_seen->Count() == 200; }));
    std::lock_guard<std::mutex> guard(comm.m_mutex);
    EXPECT_EQ(comm.m_received, comm.m_decoded);
}

// A message sent to itself gets connection id 0 and the communicator's own address as sender, and
// no accepted connection is logged. IsLocalHost matches "LOCALHOST" but not another name.
TEST_F(Communicator, SendToSelfStaysInTheProcess) {
    CTextMessage message;
    message.text = "self";
    EXPECT_TRUE(m_comm->SendToSelf(message));
    ASSERT_TRUE(WaitUntil([&] { return m_seen->Count() == 1; }));
    const auto item = m_seen->Items()[0];
    EXPECT_EQ(item.connectionId, 0u);
    EXPECT_EQ(item.sender, m_comm->GetConnection()->GetAddress());
    EXPECT_EQ(m_app.Count("+ + + +"), 0u); // no connection was accepted
    EXPECT_TRUE(m_comm->IsLocalHost("LOCALHOST"));
    EXPECT_FALSE(m_comm->IsLocalHost("elsewhere"));
}

TEST_F(Communicator, SendPreparedComparesTheWholeAddress) {
    // Connected by host and port only: not the own address, so over TCP.
    CSocketOut out(dez::CAddress(m_port, "localhost"), 1, 0);
    // Host and port alone differ from the communicator's full address, so the message goes over
    // TCP and arrives with a nonzero connection id.
    ASSERT_TRUE(out.IsOk());
    CTextMessage message;
    CProcessHeader header;
    dez::CError error;
    ASSERT_TRUE(m_comm->SendMessage(out, message, 0, header, error));
    ASSERT_TRUE(WaitUntil([&] { return m_seen->Count() == 1; }));
    EXPECT_NE(m_seen->Items()[0].connectionId, 0u);
    // An endpoint naming the own address with its id: delivered here.
    CSocketOut own(dez::CAddress(), 1, 0);
    // The endpoint now carries the communicator's whole address, listener id included, so
    // SendMessage delivers in the process with connection id 0.
    own.GetConnection()->SetAddress(m_comm->GetConnection()->GetAddress());
    ASSERT_TRUE(m_comm->SendMessage(own, message, 0, header, error));
    ASSERT_TRUE(WaitUntil([&] { return m_seen->Count() == 2; }));
    EXPECT_EQ(m_seen->Items()[1].connectionId, 0u);
}

// Under a bare application with no message-processor subsystem, building the communicator must
// throw EInvalidSubsystem.
TEST(CommunicatorSetUp, NeedsTheMessageProcessor) {
    dez::application::CApplication app;
    try {
        dez::comm::CMessageCommunicator comm;
        ADD_FAILURE() << "no processor, yet built";
    } catch (const dez::application::EInvalidSubsystem&) {
    }
}

} // namespace
