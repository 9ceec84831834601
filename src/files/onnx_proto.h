#pragma once
// The few protocol buffer messages of the ONNX format that an exported
// network needs, written field by field (the wire format is small; a
// protobuf library would be a dependency for two hundred lines).
#include <cstdint>
#include <string>
#include <vector>

namespace ks::onnx {

// ONNX tensor element types.
enum ElementType : std::int32_t { kFloat = 1, kInt32 = 6, kInt64 = 7, kBool = 9, kDouble = 11 };

// One message's bytes, fields appended in the order they are written.
class Message {
public:
    void Varint(int field, std::uint64_t value);
    void Bytes(int field, const std::string& bytes);
    void Sub(int field, const Message& m) { Bytes(field, m.m_data); }
    void PackedInt64(int field, const std::vector<std::int64_t>& values);
    const std::string& Data() const { return m_data; }

private:
    void Key(int field, int wireType);
    void PutVarint(std::uint64_t value);
    std::string m_data;
};

// A tensor from its raw little-endian bytes.
Message Tensor(const std::string& name, ElementType type, const std::vector<std::int64_t>& dims, const std::string& raw);
Message DoubleTensor(const std::string& name, const std::vector<std::int64_t>& dims, const std::vector<double>& values);
Message FloatTensor(const std::string& name, const std::vector<std::int64_t>& dims, const std::vector<float>& values);
Message Int64Tensor(const std::string& name, const std::vector<std::int64_t>& dims, const std::vector<std::int64_t>& values);
Message Int32Tensor(const std::string& name, const std::vector<std::int64_t>& dims, const std::vector<std::int32_t>& values);
Message BoolTensor(const std::string& name, const std::vector<std::int64_t>& dims, const std::vector<bool>& values);

Message IntAttribute(const std::string& name, std::int64_t value);
Message IntsAttribute(const std::string& name, const std::vector<std::int64_t>& values);
Message Node(const std::string& op, const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
             const std::vector<Message>& attributes = {});
// A graph input or output: a tensor whose dimensions of -1 are the batch.
Message ValueInfo(const std::string& name, ElementType type, const std::vector<std::int64_t>& dims);

struct Model {
    std::vector<Message> nodes, initializers, inputs, outputs;
    std::vector<std::pair<std::string, std::string>> metadata;
    std::string graphName, producerVersion, docString;
    int opset = 13;
    // The ModelProto's bytes (IR version 7, the one of opset 13).
    std::string Bytes() const;
};

}  // namespace ks::onnx
