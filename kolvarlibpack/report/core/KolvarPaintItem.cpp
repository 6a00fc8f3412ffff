/*
 * Keeps each item behind its own pointer, so references survive growth, and files items by page
 * lazily: ItemsOfPage indexes those added since FIndexed, which VrijAlles resets.
 */
#include "KolvarPaintItem.h"

TPaintItem& TPaintItemList::NieuwItem() {
    FItems.push_back(std::make_unique<TPaintItem>());
    return *FItems.back();
}

void TPaintItemList::VrijAlles() {
    while (!FItems.empty())
        FItems.pop_back();
    FByPage.clear();
    FIndexed = 0;
}

const std::vector<int>& TPaintItemList::ItemsOfPage(int page) const {
    static const std::vector<int> none;
    for (; FIndexed < FItems.size(); ++FIndexed)
        FByPage[FItems[FIndexed]->Pagina].push_back(static_cast<int>(FIndexed));
    auto it = FByPage.find(page);
    return it == FByPage.end() ? none : it->second;
}
