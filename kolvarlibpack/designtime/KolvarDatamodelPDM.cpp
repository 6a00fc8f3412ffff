/*
 * Turns the text of a design file into flat working lists and joins these by identifier into
 * tables that replace the model's entities. ImportPDM drives it: the text is cut into logical
 * lines, ReadSections hands each section's lines to its reader, and BuildModel links the results.
 * The readers share the working lists and must run in the order of the section table, since some
 * look up what earlier ones stored. In update mode a table starts as a copy of the model's entity
 * with the same identifier. Errors travel up as exceptions, which ImportPDM turns into a message.
 */
#include "KolvarDatamodelPDM.h"

#include "KolvarMessages.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// BuildModel gives this text to the parent's side of a Restrict relation that has no message yet.
const char* const DefaultRelationMessage =
    "Dit record kan niet gewijzigd worden. Er is nog een relatie.";

// A section's data lines: [First, Last) of the logical lines.
struct TSectionData {
    std::size_t First = 0;
    std::size_t Last = 0;
    // Stays false when the section is absent, which is no error: ReadSections then skips its
    // reader and the working list stays empty.
    bool Found = false;
};

// Searches from the top of the file on each call, so the order of the sections in the file does
// not matter. A section that has begun must also have its data and end markers, otherwise it
// throws.
TSectionData FindSection(const std::vector<std::string>& lines, const std::string& name) {
    const std::string begin = "/BEGIN_TABLE " + name;
    TSectionData s;
    std::size_t i = 0;
    // The 20 is the 13 characters of "/BEGIN_TABLE " plus a name of 7. A name of another length
    // would never match, so the count must change along with the names.
    while (i < lines.size() && lines[i].compare(0, 20, begin) != 0)
        ++i;
    if (i == lines.size())
        return s;
    while (i < lines.size() && lines[i].compare(0, 11, "/BEGIN_DATA") != 0)
        ++i;
    if (i == lines.size())
        throw EIBDatamodelError("Design file ends before the data of section " + name);
    s.First = ++i;
    while (i < lines.size() && lines[i].compare(0, 10, "/END_TABLE") != 0)
        ++i;
    if (i == lines.size())
        throw EIBDatamodelError("Design file ends inside section " + name);
    s.Last = i;
    s.Found = true;
    return s;
}

// Strict conversion: blanks and tabs around the number are dropped, and the rest must be a whole
// decimal number that fits 32 bits. " 12 " gives 12, while "12a", an empty value and an
// overflowing one throw, which ends the import.
std::int32_t Number(const std::string& value) {
    std::size_t b = 0, e = value.size();
    while (b < e && (value[b] == ' ' || value[b] == '\t'))
        ++b;
    while (e > b && (value[e - 1] == ' ' || value[e - 1] == '\t'))
        --e;
    const char* first = value.data() + b;
    const char* last = value.data() + e;
    // from_chars takes a minus sign but no plus sign, so the plus is skipped by hand.
    if (first != last && *first == '+')
        ++first;
    std::int32_t v = 0;
    auto [ptr, ec] = std::from_chars(first, last, v, 10);
    // Checking ptr against last is what rejects trailing text: for "12a" the conversion itself
    // succeeds and stops at the a.
    if (first == last || ec != std::errc() || ptr != last)
        throw EIBDatamodelError("'" + value + "' is not a valid integer value");
    return v;
}

// Looks at the first character alone, so "A30" is a string just as "A" is. The match is
// case-sensitive, and an unlisted letter gives ftUnknown instead of an error.
TDefFieldType TypeFromLetter(const std::string& value) {
    // An empty value has no letter to go by.
    if (value.empty())
        return TDefFieldType::ftUnknown;
    switch (value[0]) {
    case 'A':
        return TDefFieldType::ftString;
    case 'L':
    case 'S':
        return TDefFieldType::ftSmallint;
    case 'I':
        return TDefFieldType::ftInteger;
    case 'N':
        return TDefFieldType::ftFloat;
    case 'D':
        return TDefFieldType::ftDate;
    case 'T':
        return TDefFieldType::ftTime;
    case '@':
        return TDefFieldType::ftDateTime;
    case 'M':
        return TDefFieldType::ftBlobText;
    case 'B':
    case 'G':
        return TDefFieldType::ftBlobBin;
    case '$':
        return TDefFieldType::ftCurrency;
    default:
        return TDefFieldType::ftUnknown;
    }
}

// The list keeps ownership of the returned item. As the items are held by pointer, it stays valid
// while the list grows, until the list is cleared. With duplicates the first one wins.
template <class T, class Pred> T* FindFirst(std::vector<std::unique_ptr<T>>& items, Pred pred) {
    for (auto& item : items)
        if (pred(*item))
            return item.get();
    return nullptr;
}

// Runs perLine(recordLine, value) over every line of a section, numbering each
// record's lines from 0.
template <class F>
void ForEachRecordLine(std::span<const std::string> lines, std::size_t linesPerRecord, F perLine) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        perLine(i % linesPerRecord, lines[i]);
}

} // namespace

// A value that spans several physical lines comes out as one entry, which keeps the fixed line
// count of the records intact. The text "a\", newline, "b" gives one line: a, carriage return, b.
// A newline at the very end adds no empty line.
std::vector<std::string> PDMLogicalLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string logical;
    bool continued = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view physical = text.substr(pos, end - pos);
        // The carriage return of a Windows line end goes first; otherwise it would hide the
        // backslash tested below.
        if (!physical.empty() && physical.back() == '\r')
            physical.remove_suffix(1);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;

        if (continued)
            logical += '\r';
        if (!physical.empty() && physical.back() == '\\') {
            logical += physical.substr(0, physical.size() - 1);
            continued = true;
        } else {
            logical += physical;
            lines.push_back(std::move(logical));
            // A moved-from string has no guaranteed content, so it is emptied before the next line
            // is gathered.
            logical.clear();
            continued = false;
        }
    }
    // The text ended right after a continued line; what was gathered so far still counts as a
    // line.
    if (continued)
        lines.push_back(std::move(logical));
    return lines;
}

TPDM::TPDM(const TModel* aModel) {
    if (aModel == nullptr)
        throw EIBDatamodelError("Cannot create a PDM without a datamodel");
    FModel.Assign(*aModel);
}

// Setting the current name again returns before the check, so a file that has since vanished is
// noticed only when ImportPDM opens it. FFileName changes only after the new name has passed.
void TPDM::SetFileName(const std::string& aFileName) {
    if (aFileName == FFileName)
        return;
    // With the error code, is_regular_file returns false instead of throwing its own exception, so
    // a failing lookup also ends in EInOutError.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(aFileName, ec))
        throw EInOutError("\"" + aFileName + "\" is not a valid file name.");
    FFileName = aFileName;
}

void TPDM::ClearWorkingLists() {
    FTables.Clear();
    FColumns.clear();
    FIndexes.clear();
    FReferences.clear();
    FJoins.clear();
}

void TPDM::ImportPDM() {
    FLastError.clear();
    try {
        // Without update mode the entities go before the file is opened, so a failed import leaves
        // the model with none. In update mode they stay until BuildModel replaces them at its end,
        // because the tables are copied from them.
        if (!UpdateModel)
            FModel.Entities.Clear();
        ClearWorkingLists();

        // Binary mode passes the line ends on as they are; PDMLogicalLines deals with both kinds.
        std::ifstream in(FFileName, std::ios::binary);
        if (!in)
            throw EInOutError("Cannot open \"" + FFileName + "\"");
        std::ostringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        if (in.bad())
            throw EInOutError("Cannot read \"" + FFileName + "\"");

        ReadSections(PDMLogicalLines(text));
        BuildModel();
        ClearWorkingLists();
        KolvarMessageBox(TKolvarBoxKind::Information,
                         "Inlezen van PDM: '" + FFileName + "' is geslaagd!");
    } catch (const std::exception& e) {
        // The message box names just the file, so the reason is kept here for LastError.
        // Half-filled working lists are dropped as well.
        FLastError = e.what();
        ClearWorkingLists();
        KolvarMessageBox(TKolvarBoxKind::Information,
                         "Inlezen van PDM: '" + FFileName + "' is mislukt!");
    }
}

void TPDM::ReadSections(const std::vector<std::string>& lines) {
    struct Section {
        const char* Name;
        void (TPDM::*Read)(std::span<const std::string>);
    };
    // The order is a dependency. ReadIndexColumns looks up entries in FColumns and FIndexes, and
    // ReadJoinColumns fills in joins that ReadReferenceJoins made; run earlier, they would find
    // nothing and drop their records silently.
    static const Section sections[] = {
        {"AMCTABL", &TPDM::ReadTables},      {"AMCCOLN", &TPDM::ReadColumns},
        {"AMCINDX", &TPDM::ReadIndexes},     {"AMCCIDX", &TPDM::ReadIndexColumns},
        {"AMCREFR", &TPDM::ReadReferences},  {"AMCCREF", &TPDM::ReadReferenceJoins},
        {"AMCCCOL", &TPDM::ReadJoinColumns},
    };
    for (const Section& s : sections) {
        TSectionData data = FindSection(lines, s.Name);
        if (!data.Found)
            continue;
        (this->*s.Read)(
            std::span<const std::string>(lines).subspan(data.First, data.Last - data.First));
    }
}

void TPDM::ReadTables(std::span<const std::string> data) {
    std::int32_t id = 0;
    std::string name, description;
    // A table record has 22 lines. The values wait in the locals until the last line, so an
    // incomplete record at the end adds no table.
    ForEachRecordLine(data, 22, [&](std::size_t k, const std::string& v) {
        switch (k) {
        case 2:
            id = Number(v);
            break;
        case 4:
            name = v;
            break;
        case 5:
            description = v;
            break;
        case 21: {
            auto table = std::make_unique<TEntity>();
            // Starting from a copy keeps what the file does not carry, such as a relation's own
            // error message. The lines after it overwrite the identifier, name and description.
            if (UpdateModel)
                if (const TEntity* existing = FModel.Entities.FindById(id))
                    table->Assign(*existing);
            table->Id = id;
            table->TableName = name;
            table->Description = description;
            FTables.Add(std::move(table));
            break;
        }
        default:
            break;
        }
    });
}

void TPDM::ReadColumns(std::span<const std::string> data) {
    ForEachRecordLine(data, 35, [&](std::size_t k, const std::string& v) {
        if (k == 0)
            FColumns.push_back(std::make_unique<TColumnData>());
        TColumnData& c = *FColumns.back();
        switch (k) {
        case 2:
            c.Field.Id = Number(v);
            break;
        case 3:
            c.Field.FieldName = v;
            break;
        case 4:
            c.Field.Description = v;
            break;
        case 8:
            c.TableId = Number(v);
            break;
        case 10:
            c.Field.DataType = TypeFromLetter(v);
            break;
        case 11:
            c.Field.Size = Number(v);
            break;
        case 12:
            c.Field.Precision = Number(v);
            break;
        case 28:
            c.Field.Required = Number(v) == 1;
            break;
        case 34:
            c.Field.Position = Number(v);
            break;
        default:
            break;
        }
    });
}

void TPDM::ReadIndexes(std::span<const std::string> data) {
    ForEachRecordLine(data, 17, [&](std::size_t k, const std::string& v) {
        if (k == 0)
            FIndexes.push_back(std::make_unique<TIndexData>());
        TIndexData& ix = *FIndexes.back();
        switch (k) {
        case 2:
            ix.Index.Id = Number(v);
            break;
        case 3:
            ix.Index.IndexName = v;
            break;
        case 5:
            ix.TableId = Number(v);
            break;
        case 9:
            ix.PrimaryKeyFlag = Number(v) == 1;
            break;
        case 11:
            ix.UniqueFlag = Number(v) == 1;
            break;
        case 16:
            // Decided on the last line, when both flags are known. The primary flag wins: 1 and 1
            // gives PrimaryKey, 0 and 1 UniqueKey, 0 and 0 Ordinary.
            ix.Index.IndexKind = ix.PrimaryKeyFlag ? TIndexKind::PrimaryKey
                                 : ix.UniqueFlag   ? TIndexKind::UniqueKey
                                                   : TIndexKind::Ordinary;
            break;
        default:
            break;
        }
    });
}

void TPDM::ReadIndexColumns(std::span<const std::string> data) {
    std::int32_t indexId = 0, columnId = 0;
    bool ascending = false;
    ForEachRecordLine(data, 7, [&](std::size_t k, const std::string& v) {
        switch (k) {
        case 3:
            indexId = Number(v);
            break;
        case 4:
            columnId = Number(v);
            break;
        case 5:
            ascending = Number(v) == 1;
            break;
        case 6: {
            TColumnData* col =
                FindFirst(FColumns, [&](const TColumnData& c) { return c.Field.Id == columnId; });
            TIndexData* ix =
                FindFirst(FIndexes, [&](const TIndexData& i) { return i.Index.Id == indexId; });
            // A record that names an unknown column or index is skipped without an error. The
            // index takes the column's name, not its identifier, so the columns must have been
            // read by now.
            if (col && ix) {
                TDefIndexField& f = ix->Index.Fields.AddNew();
                f.FieldName = col->Field.FieldName;
                f.Ascending = ascending;
            }
            break;
        }
        default:
            break;
        }
    });
}

void TPDM::ReadReferences(std::span<const std::string> data) {
    ForEachRecordLine(data, 21, [&](std::size_t k, const std::string& v) {
        if (k == 0)
            FReferences.push_back(std::make_unique<TRefIntegData>());
        TRefIntegData& r = *FReferences.back();
        switch (k) {
        case 2:
            r.Relation.Id = Number(v);
            break;
        case 8:
            r.ParentTableId = Number(v);
            break;
        case 9:
            r.ChildTableId = Number(v);
            break;
        case 11:
            r.Relation.Integrity = static_cast<TIntegrity>(Number(v));
            break;
        default:
            break;
        }
    });
}

// Stores just the link between a join and its reference; the two column identifiers stay 0 until
// ReadJoinColumns finds the join by its number.
void TPDM::ReadReferenceJoins(std::span<const std::string> data) {
    ForEachRecordLine(data, 6, [&](std::size_t k, const std::string& v) {
        if (k == 0)
            FJoins.push_back(std::make_unique<TRefColumn>());
        TRefColumn& j = *FJoins.back();
        if (k == 3)
            j.ReferenceId = Number(v);
        else if (k == 4)
            j.JoinId = Number(v);
    });
}

void TPDM::ReadJoinColumns(std::span<const std::string> data) {
    std::int32_t joinId = 0, childId = 0, parentId = 0;
    ForEachRecordLine(data, 5, [&](std::size_t k, const std::string& v) {
        switch (k) {
        case 2:
            joinId = Number(v);
            break;
        case 3:
            childId = Number(v);
            break;
        case 4: {
            parentId = Number(v);
            // A record for an unknown join is ignored.
            if (TRefColumn* j =
                    FindFirst(FJoins, [&](const TRefColumn& r) { return r.JoinId == joinId; })) {
                j->ChildColumnId = childId;
                j->ParentColumnId = parentId;
            }
            break;
        }
        default:
            break;
        }
    });
}

// Works in three passes over FTables, for columns, indexes and references, then prunes in update
// mode and finally replaces the model's entities. The model is not touched before that, so an
// exception in the passes leaves it as it was on entry.
void TPDM::BuildModel() {
    for (const auto& c : FColumns) {
        TEntity* table = FTables.FindById(c->TableId);
        if (!table)
            continue;
        // A field copied from the old model is found by identifier and updated in place, so a
        // renamed column stays the same field. Columns of an unknown table are skipped.
        TDefField* f = table->Fields.FindById(c->Field.Id);
        if (!f)
            f = &table->Fields.AddNew();
        f->Id = c->Field.Id;
        f->FieldName = c->Field.FieldName;
        f->Description = c->Field.Description;
        f->DataType = c->Field.DataType;
        f->Size = c->Field.Size;
        f->Precision = c->Field.Precision;
        f->Required = c->Field.Required;
        f->Position = c->Field.Position;
    }

    for (const auto& ix : FIndexes) {
        TEntity* table = FTables.FindById(ix->TableId);
        if (!table)
            continue;
        TDefIndex* index = table->Indexes.FindById(ix->Index.Id);
        if (!index)
            index = &table->Indexes.AddNew();
        index->Id = ix->Index.Id;
        index->IndexName = ix->Index.IndexName;
        index->IndexKind = ix->Index.IndexKind;
        // The column list is replaced as a whole, not merged, so columns dropped from the index in
        // the design disappear here too.
        index->Fields = ix->Index.Fields;
        std::string names;
        // Joins the names with semicolons: columns A and B give "A;B", which becomes the table's
        // PrimaryKey if the index is the primary one.
        for (const auto& f : index->Fields)
            names += (names.empty() ? "" : ";") + f->FieldName;
        if (index->IndexKind == TIndexKind::PrimaryKey)
            table->PrimaryKey = names;
    }

    // Searches the columns of all tables. A missing one throws and so fails the whole import,
    // unlike the unknown tables above, which are skipped.
    auto columnName = [&](std::int32_t columnId, std::int32_t referenceId) -> std::string {
        for (const auto& c : FColumns)
            if (c->Field.Id == columnId)
                return c->Field.FieldName;
        throw EIBDatamodelError("Column " + std::to_string(columnId) + " of reference " +
                                std::to_string(referenceId) + " not found");
    };
    // Returns a reference into the table's own list, so the assignments below change the stored
    // relation, whether found or new.
    auto relationIn = [](TEntity& table, std::int32_t id) -> TRelation& {
        if (TRelation* r = table.Relations.FindById(id))
            return *r;
        return table.Relations.AddNew();
    };
    for (const auto& ref : FReferences) {
        const std::int32_t refId = ref->Relation.Id;
        const TRefColumn* join = nullptr;
        for (const auto& j : FJoins)
            if (j->ReferenceId == refId) {
                // The first join of a reference supplies its columns; a reference without a join
                // throws.
                join = j.get();
                break;
            }
        if (!join)
            throw EIBDatamodelError("Reference " + std::to_string(refId) + " has no join");

        // A reference is recorded on both tables under the same identifier. The child's entry
        // points to the parent, holds the child's column and has no integrity rule; the parent's
        // entry points to the child, holds the parent's column and carries the rule from the file.
        if (TEntity* child = FTables.FindById(ref->ChildTableId)) {
            TRelation& r = relationIn(*child, refId);
            r.Id = refId;
            r.EntityId = ref->ParentTableId;
            r.ForeignKey = columnName(join->ChildColumnId, refId);
            r.Integrity = TIntegrity::None;
        }
        if (TEntity* parent = FTables.FindById(ref->ParentTableId)) {
            TRelation& r = relationIn(*parent, refId);
            r.Id = refId;
            r.EntityId = ref->ChildTableId;
            r.ForeignKey = columnName(join->ParentColumnId, refId);
            r.Integrity = ref->Relation.Integrity;
            // Filled in only when empty, so a message already present in the copied entity
            // survives the update.
            if (r.Integrity == TIntegrity::Restrict && r.ErrorMessage.empty())
                r.ErrorMessage = DefaultRelationMessage;
        }
    }

    if (UpdateModel) {
        // Copied tables may still hold items that the design no longer has. These sets gather the
        // identifiers present anywhere in the file, against which the copies are pruned.
        std::set<std::int32_t> columnIds, indexIds, relationIds;
        for (const auto& c : FColumns)
            columnIds.insert(c->Field.Id);
        for (const auto& ix : FIndexes)
            indexIds.insert(ix->Index.Id);
        for (const auto& r : FReferences)
            relationIds.insert(r->Relation.Id);
        auto prune = [](auto& list, const std::set<std::int32_t>& keep) {
            // Runs backwards because a deletion moves the later items down: going forwards,
            // deleting item 1 would put item 2 in its place and skip it.
            for (int i = list.Count() - 1; i >= 0; --i)
                if (!keep.count(list[i].Id))
                    list.Delete(i);
        };
        for (auto& table : FTables) {
            // A table new to the model was built from the file alone, so it has nothing to prune.
            // The check needs the old entities, hence the Clear comes after this loop.
            if (!FModel.Entities.FindById(table->Id))
                continue;
            prune(table->Fields, columnIds);
            prune(table->Indexes, indexIds);
            prune(table->Relations, relationIds);
        }
        // Tables that are absent from the file never entered FTables, so they leave the model
        // here.
        FModel.Entities.Clear();
    }

    // The model gets copies of its own, since ImportPDM clears FTables right after this method
    // returns.
    for (const auto& table : FTables)
        FModel.Entities.Add(std::make_unique<TEntity>(*table));
}
