#pragma once
// The in-memory description of a database schema (tables, columns, indexes,
// relations) and its stored binary form.
//
// @code
//   TKolvarDatamodel dm;
//   dm.SetStoredDataModel(bytes);                  // as carried by the program
//   TEntity* artikel = dm.Model().Entities.FindByName("ARTIKEL");
//   for (const auto& f : artikel->Fields) use(f->FieldName, f->DataType);
//   std::string again = dm.StoredDataModel();      // the same bytes
// @endcode

#include "KolvarErrors.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Errors of the data model and of its import.
class EIBDatamodelError : public EKolvarexception {
public:
    using EKolvarexception::EKolvarexception;
};

// Stored as one byte; values outside the names are carried unchanged.
enum class TDefFieldType : std::uint8_t {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftFloat = 4,
    ftDate = 5,
    ftTime = 6,
    ftDateTime = 7,
    ftBlobText = 8,
    ftBlobBin = 9,
    ftCurrency = 10,
};

// The name the model editor shows for a type ("<onbekend>" for ftUnknown).
std::string DefFieldTypeName(TDefFieldType type);

enum class TIndexKind : std::uint8_t { Ordinary = 0, PrimaryKey = 1, UniqueKey = 2 };

enum class TIntegrity : std::uint8_t {
    None = 0,
    Restrict = 1,
    Cascade = 2,
    SetNull = 3,
    SetOtherValue = 4,
};

// An ordered list that owns its items. Copying a list copies its items.
template <class T> class TOwnedList {
public:
    TOwnedList() = default;
    TOwnedList(const TOwnedList& other) { CopyItems(other); }
    TOwnedList& operator=(const TOwnedList& other) {
        if (this != &other) {
            Clear();
            CopyItems(other);
        }
        return *this;
    }
    TOwnedList(TOwnedList&&) noexcept = default;
    TOwnedList& operator=(TOwnedList&& other) noexcept {
        if (this != &other) {
            Clear();
            Items = std::move(other.Items);
        }
        return *this;
    }
    ~TOwnedList() { Clear(); }

    int Count() const { return static_cast<int>(Items.size()); }
    bool Empty() const { return Items.empty(); }
    T& operator[](int index) { return *Items.at(static_cast<std::size_t>(index)); }
    const T& operator[](int index) const { return *Items.at(static_cast<std::size_t>(index)); }

    T& AddNew() { return Add(std::make_unique<T>()); }
    T& Add(std::unique_ptr<T> item) {
        Items.push_back(std::move(item));
        return *Items.back();
    }
    void Delete(int index) { Items.erase(Items.begin() + CheckedIndex(index)); }
    // Destroys the items, last first.
    void Clear() {
        while (!Items.empty())
            Items.pop_back();
    }

    // The first item with that Id, or nullptr.
    T* FindById(std::int32_t id) {
        for (auto& item : Items)
            if (item->Id == id)
                return item.get();
        return nullptr;
    }
    const T* FindById(std::int32_t id) const { return const_cast<TOwnedList*>(this)->FindById(id); }

    auto begin() { return Items.begin(); }
    auto end() { return Items.end(); }
    auto begin() const { return Items.cbegin(); }
    auto end() const { return Items.cend(); }

private:
    void CopyItems(const TOwnedList& other) {
        Items.reserve(other.Items.size());
        for (const auto& item : other.Items)
            Items.push_back(std::make_unique<T>(*item));
    }
    std::ptrdiff_t CheckedIndex(int index) const {
        if (index < 0 || index >= Count())
            throw std::out_of_range("list index out of bounds");
        return index;
    }

    std::vector<std::unique_ptr<T>> Items;
};

class TDefField {
public:
    std::int32_t Size = 0;
    std::int32_t Precision = 0;
    std::string FieldName;
    TDefFieldType DataType = TDefFieldType::ftUnknown;
    bool Required = false;
    bool VisibleInGrid = false;
    bool RangeCheck = false;
    std::int64_t MaxValue = 0; // currency: ten-thousandths
    std::int64_t MinValue = 0;
    bool Unique = false;
    bool Reserved = false;
    std::int32_t Position = 0;
    std::string Description;
    bool FilterInGrid = false;
    std::int32_t Id = 0;
    bool UseCollate = false;

    void Assign(const TDefField& source) { *this = source; }
    bool IsBlob() const {
        return DataType == TDefFieldType::ftBlobText || DataType == TDefFieldType::ftBlobBin;
    }
};

class TDefIndexField {
public:
    std::string FieldName;
    bool Ascending = true;

    void Assign(const TDefIndexField& source) { *this = source; }
};

class TDefIndexFieldsList : public TOwnedList<TDefIndexField> {};

class TDefIndex {
public:
    TIndexKind IndexKind = TIndexKind::Ordinary;
    TDefIndexFieldsList Fields;
    std::string IndexName;
    std::int32_t Id = 0;

    void Assign(const TDefIndex& source) { *this = source; }
};

// One foreign-key relation, seen from one of its two tables.
class TRelation {
public:
    std::string ErrorMessage;
    std::string ForeignKey;
    TIntegrity Integrity = TIntegrity::None;
    std::int32_t EntityId = 0;
    std::int32_t Id = 0;

    void Assign(const TRelation& source) { *this = source; }
};

class TDefFieldList : public TOwnedList<TDefField> {};
class TDefIndexList : public TOwnedList<TDefIndex> {};
class TRelationsList : public TOwnedList<TRelation> {};

class TEntity {
public:
    std::int32_t Id = -1;
    std::string TableName;
    std::string PrimaryKey; // several columns joined with ";"
    TRelationsList Relations;
    TDefFieldList Fields;
    TDefIndexList Indexes;
    std::string Description;

    void Assign(const TEntity& source) { *this = source; }
};

class TEntitiesList : public TOwnedList<TEntity> {
public:
    // A new entity with Id = Count() before appending + 1.
    TEntity& AddNew();
    // The first entity whose TableName equals aName, ASCII letter case ignored.
    TEntity* FindByName(std::string_view aName);
    const TEntity* FindByName(std::string_view aName) const;
};

class TModel {
public:
    TEntitiesList Entities;

    void Assign(const TModel& source) { *this = source; }
};

// The stored form. Reading replaces the model's tables; a malformed stream raises
// EIBDatamodelError and leaves the model empty. An empty model writes nothing.
void ReadStoredDataModel(TModel& model, std::string_view bytes);
std::string WriteStoredDataModel(const TModel& model);

// The data-model component: the model, where it comes from and which database
// version it describes.
class TKolvarDatamodel {
public:
    TKolvarDatamodel() = default;
    TKolvarDatamodel(const TKolvarDatamodel&) = delete;
    TKolvarDatamodel& operator=(const TKolvarDatamodel&) = delete;

    TModel& Model() { return *FModel; }
    const TModel& Model() const { return *FModel; }
    // Keeps a deep copy of aModel.
    void SetModel(const TModel& aModel) { FModel->Assign(aModel); }

    std::string PDM;         // design file the model is imported from
    bool UpdateModel = true; // an import keeps what the design file does not carry
    std::int32_t DBVersion = 0;

    // The persisted binary property; present only when the model has a table.
    bool HasStoredDataModel() const { return FModel->Entities.Count() > 0; }
    std::string StoredDataModel() const { return WriteStoredDataModel(*FModel); }
    void SetStoredDataModel(std::string_view bytes) { ReadStoredDataModel(*FModel, bytes); }

private:
    std::unique_ptr<TModel> FModel = std::make_unique<TModel>();
};
