/*
 * Holds the fixed demo catalogue of meridians, measuring points, protocols, attribute groups,
 * favourite folders and small lookup lists, and hands it out through plain accessor functions. The
 * tables sit in an unnamed namespace with static storage, so the span accessors return views that
 * stay valid for the whole run, while Protocols, Attributes and FavouriteFolders build fresh
 * vectors on each call. Points name their meridian and modifier by enum index into kMeridians and
 * kModifiers. Protocol steps, attribute groups and folders instead refer to meridians, points and
 * items by their code or name strings. LeftTwin derives a mirrored point from a stored one, and
 * Protocols derives its tour from the row order of kPoints.
 */
#include "resources/demo/DemoContent.h"

#include <iterator>
#include <string_view>

namespace demo {

namespace {

// Enumerator order must match kMeridians row for row. PointEntry stores these values, and
// Protocols uses them to index kMeridians for the code string and to index its per-meridian
// counter array, so reordering either list would attach points to the wrong meridian.
enum MeridianIndex { LU, LI, ST, SP, HT, SI, BL, KI, PC, TE, GB, LR };
// Indexes kModifiers the same way: CMP is row 0, SMP row 1 and ALT row 2, so a point tagged ALT
// refers to the modifier whose code is "a".
enum ModifierIndex { CMP, SMP, ALT };

// Twelve rows, one per MeridianIndex value; the short code in the first column is the string that
// protocol steps and attribute groups use to name a meridian.
constexpr Meridian kMeridians[] = {
    {"LU", "Lung", "Runs from the chest along the inner arm to the thumb."},
    {"LI", "Large Intestine", "Runs from the index finger along the outer arm to the face."},
    {"ST", "Stomach", "Runs from below the eye down the front of the body to the second toe."},
    {"SP", "Spleen", "Runs from the big toe up the inner leg to the side of the chest."},
    {"HT", "Heart", "Runs from the armpit along the inner arm to the little finger."},
    {"SI", "Small Intestine", "Runs from the little finger along the back of the arm to the ear."},
    {"BL", "Bladder", "Runs from the eye over the head and down the back to the little toe."},
    {"KI", "Kidney", "Runs from the sole up the inner leg to the chest."},
    {"PC", "Pericardium", "Runs from the chest along the middle of the inner arm to the middle finger."},
    {"TE", "Triple Energizer", "Runs from the ring finger along the back of the arm to the eyebrow."},
    {"GB", "Gallbladder", "Runs from the eye down the side of the body to the fourth toe."},
    {"LR", "Liver", "Runs from the big toe up the inner leg to the ribs."},
};

constexpr Modifier kModifiers[] = {
    {"CMP", "Control measurement point"},
    {"SMP", "Summary measurement point"},
    {"a", "Second location"},
};

using P = Picture;

// Each row gives the meridian index, the point code as a string, a location text, a spot on a main
// picture, an optional close-up spot ({} leaves it empty, and every filled one is on the Hands or
// Feet picture) and, where present, a modifier index. Rows stay grouped by meridian in kMeridians
// order with codes rising inside each group, and a code listed twice (PC 6, once as CMP and once
// as ALT) sits in adjacent rows; the tour built in Protocols depends on both rules.
const PointEntry kPoints[] = {
    {LU, "1", "Upper chest, below the outer collarbone", {P::Front, 158, 192}},
    {LU, "5", "Elbow crease, thumb side", {P::Front, 105, 344}},
    {LU, "9", "Wrist crease, thumb side", {P::Front, 99, 481}, {}, CMP},
    {LU, "11", "Tip of the thumb", {P::Front, 80, 529}, Spot{P::Hands, 224, 166}},

    {LI, "1", "Tip of the index finger", {P::Back, 349, 559}, Spot{P::Hands, 172, 94}},
    {LI, "4", "Back of the hand, between thumb and index finger", {P::Back, 348, 502}, {}, CMP},
    {LI, "11", "Outer end of the elbow crease", {P::Back, 333, 345}},
    {LI, "15", "Front of the shoulder", {P::RightSide, 144, 192}},
    {LI, "20", "Beside the nostril", {P::Face, 176, 276}},

    {ST, "1", "Below the eye", {P::Face, 158, 236}},
    {ST, "25", "Beside the navel", {P::Front, 196, 352}},
    {ST, "36", "Below the knee, front", {P::Front, 164, 700}, {}, CMP},
    {ST, "45", "Tip of the second toe", {P::Front, 166, 879}, Spot{P::Feet, 128, 76}},

    {SP, "1", "Big toe, inner nail corner", {P::Front, 186, 869}, Spot{P::Feet, 186, 86}},
    {SP, "6", "Inner lower leg", {P::Front, 186, 785}, {}, CMP},
    {SP, "10", "Inner thigh above the knee", {P::Front, 194, 620}},
    {SP, "21", "Side of the chest", {P::RightSide, 176, 290}},

    {HT, "1", "Armpit", {P::Front, 132, 240}},
    {HT, "3", "Inner end of the elbow crease", {P::Front, 127, 344}},
    {HT, "7", "Wrist crease, little finger side", {P::Front, 111, 481}, {}, CMP},
    {HT, "9", "Tip of the little finger, inner side", {P::Front, 113, 549}, Spot{P::Hands, 90, 118}},

    {SI, "1", "Tip of the little finger, outer side", {P::Back, 325, 549}, Spot{P::Hands, 80, 124}},
    {SI, "3", "Outer edge of the hand", {P::Back, 326, 512}, {}, CMP},
    {SI, "11", "Middle of the shoulder blade", {P::Back, 253, 240}},
    {SI, "19", "In front of the ear", {P::Face, 110, 240}},

    {BL, "1", "Inner corner of the eye", {P::Face, 182, 216}},
    {BL, "23", "Lower back, beside the spine", {P::Back, 235, 380}, {}, SMP},
    {BL, "40", "Back of the knee", {P::Back, 263, 664}},
    {BL, "60", "Behind the outer ankle", {P::RightSide, 128, 838}, {}, CMP},
    {BL, "67", "Little toe, outer nail corner", {P::RightSide, 204, 868}, Spot{P::Feet, 64, 124}},

    {KI, "3", "Behind the inner ankle", {P::Front, 185, 838}, {}, CMP},
    {KI, "10", "Back of the knee, inner side", {P::Back, 249, 664}},
    {KI, "16", "Beside the navel, close to it", {P::Front, 208, 358}},
    {KI, "27", "Below the collarbone, beside the breastbone", {P::Front, 204, 180}},

    {PC, "1", "Beside the nipple", {P::Front, 168, 250}},
    {PC, "3", "Middle of the elbow crease", {P::Front, 116, 352}},
    {PC, "6", "Inner forearm", {P::Front, 107, 440}, {}, CMP},
    {PC, "6", "Inner forearm, a little higher", {P::Front, 110, 420}, {}, ALT},
    {PC, "9", "Tip of the middle finger", {P::Front, 98, 565}, Spot{P::Hands, 140, 74}},

    {TE, "1", "Tip of the ring finger", {P::Back, 333, 560}, Spot{P::Hands, 110, 86}},
    {TE, "5", "Back of the forearm", {P::Back, 332, 440}, {}, CMP},
    {TE, "14", "Back of the shoulder", {P::Back, 309, 194}},
    {TE, "23", "Outer end of the eyebrow", {P::Face, 128, 190}},

    {GB, "1", "Outer corner of the eye", {P::Face, 132, 216}},
    {GB, "20", "Below the base of the skull", {P::Back, 234, 126}},
    {GB, "30", "Side of the hip", {P::RightSide, 118, 475}, {}, SMP},
    {GB, "34", "Below the knee, outer side", {P::RightSide, 150, 692}, {}, CMP},
    {GB, "44", "Fourth toe, outer nail corner", {P::Front, 155, 874}, Spot{P::Feet, 82, 102}},

    {LR, "1", "Big toe, outer nail corner", {P::Front, 177, 878}, Spot{P::Feet, 156, 80}},
    {LR, "3", "Top of the foot", {P::Front, 176, 858}, Spot{P::Feet, 150, 170}, CMP},
    {LR, "8", "Inner side of the knee", {P::Front, 195, 656}},
    {LR, "14", "Below the nipple", {P::Front, 180, 276}},
};

// Each NamedEntry pairs a short label with a plain description; kDosages, kFilters and kHoldTrays
// use the same shape.
constexpr NamedEntry kPotencies[] = {
    {"6X", "Six steps of one to ten"},         {"12X", "Twelve steps of one to ten"},
    {"30X", "Thirty steps of one to ten"},     {"6C", "Six steps of one to a hundred"},
    {"30C", "Thirty steps of one to a hundred"}, {"200C", "Two hundred steps of one to a hundred"},
    {"1M", "A thousand steps of one to a hundred"},
};

constexpr NamedEntry kDosages[] = {
    {"1 drop", "One drop"},       {"3 drops", "Three drops"},      {"5 drops", "Five drops"},
    {"10 drops", "Ten drops"},    {"1 tablet", "One tablet"},      {"2 tablets", "Two tablets"},
    {"Once daily", "One dose a day"}, {"Twice daily", "Two doses a day"},
};

// Conditions attached to a test, each with a sentence saying what the condition means.
constexpr NamedEntry kFilters[] = {
    {"Before Meals", "Tested on an empty stomach"},
    {"After Meals", "Tested within an hour after eating"},
    {"After Exercise", "Tested after physical effort"},
    {"Metal Removed", "Tested with watches and jewellery taken off"},
};

// Three trays for sorting tested items by outcome.
constexpr NamedEntry kHoldTrays[] = {
    {"Supportive", "Items that tested as helpful"},
    {"Stressful", "Items that tested as a burden"},
    {"Retest", "Items to test again later"},
};

}  // namespace

// The spans view the static arrays directly, so no rows are copied and the rows arrive in their
// declared order.
std::span<const Meridian> Meridians() { return kMeridians; }
std::span<const Modifier> Modifiers() { return kModifiers; }
std::span<const PointEntry> Points() { return kPoints; }

// Builds the counterpart of a point on the other side of the body. The whole entry is copied, so
// meridian, code, text and modifier stay the same, and only the spots change: each spot moves to
// OtherSide of its picture and its x goes through MirrorX for that picture, while y is kept. For
// LU 11, {Front, 80, 529} becomes {OtherSide(Front), MirrorX(Front, 80), 529}, and its Hands
// close-up is mirrored the same way. An entry without a close-up keeps an empty one.
PointEntry LeftTwin(const PointEntry& right) {
    const auto mirror = [](const Spot& spot) {
        return Spot{OtherSide(spot.picture), MirrorX(spot.picture, spot.x), spot.y};
    };
    PointEntry left = right;
    left.at = mirror(right.at);
    if (right.detail)
        left.detail = mirror(*right.detail);
    return left;
}

// Returns four protocols, each with a name, a description and an ordered list of steps. A step
// names a point by meridian code and point code plus a side number. Three protocols are
// hand-written point lists doubled by bothSides; the fourth is derived from kPoints on every call,
// so it follows any change to that table.
std::vector<ProtocolEntry> Protocols() {
    // Each point of the list on the right side, then on the left.
    const auto bothSides = [](std::initializer_list<Step> points) {
        std::vector<Step> steps;
        // The side given with each input point is ignored: every point yields two steps, side 1
        // and then side 2. Quick Scan's 12 points therefore become 24 steps, starting LU 9 side 1,
        // LU 9 side 2, LI 4 side 1.
        for (const Step& point : points)
            for (const int side : {1, 2})
                steps.push_back({point.meridian, point.code, side});
        return steps;
    };
    // The tour: the first three point codes of each meridian, right side.
    std::vector<Step> tour;
    // One zeroed counter per meridian, counting the distinct point codes met so far; it is sized
    // by kMeridians, so every meridian index in kPoints must be below 12.
    int taken[std::size(kMeridians)] = {};
    // Only the immediately preceding row is remembered, so a repeated code is recognised only when
    // its rows are adjacent, as the two PC 6 rows are.
    const PointEntry* previous = nullptr;
    for (const PointEntry& point : kPoints) {
        const bool sameCode = previous != nullptr && previous->meridian == point.meridian &&
                              std::string_view(previous->code) == point.code;
        previous = &point;
        // The && short-circuits, so a repeated code neither adds a step nor advances the counter.
        // Trace for PC (rows 1, 3, 6, 6, 9): 1, 3 and the first 6 are taken while the counter goes
        // 0, 1, 2, 3; the second 6 is skipped as sameCode; 9 finds the counter at 3 and is
        // dropped. Every meridian has at least four distinct codes, so the tour holds 36 side-1
        // steps.
        if (!sameCode && taken[point.meridian]++ < 3)
            tour.push_back({kMeridians[point.meridian].code, point.code, 1});
    }
    // Quick Scan lists exactly the CMP-tagged point of each meridian. Fingers and Toes lists
    // eleven of the twelve points that carry a close-up, all but LR 3. Head and Face lists six
    // points drawn on the Face picture. Every meridian and point code here must match a kPoints
    // row character for character; PC 6 matches two rows, the CMP one and the ALT one.
    return {
        {"Quick Scan",
         "One control point of each meridian, right side first.",
         bothSides({{"LU", "9", 0}, {"LI", "4", 0}, {"ST", "36", 0}, {"SP", "6", 0}, {"HT", "7", 0},
                    {"SI", "3", 0}, {"BL", "60", 0}, {"KI", "3", 0}, {"PC", "6", 0}, {"TE", "5", 0},
                    {"GB", "34", 0}, {"LR", "3", 0}})},
        {"Fingers and Toes",
         "The points at the tips of the fingers and toes.",
         bothSides({{"LU", "11", 0}, {"LI", "1", 0}, {"PC", "9", 0}, {"TE", "1", 0}, {"HT", "9", 0},
                    {"SI", "1", 0}, {"SP", "1", 0}, {"LR", "1", 0}, {"ST", "45", 0}, {"GB", "44", 0},
                    {"BL", "67", 0}})},
        {"Head and Face",
         "The points around the eyes, nose and ears.",
         bothSides({{"BL", "1", 0}, {"ST", "1", 0}, {"LI", "20", 0}, {"GB", "1", 0}, {"TE", "23", 0},
                    {"SI", "19", 0}})},
        {"Meridian Tour", "The first three points of every meridian on the right side.", tour},
    };
}

// Returns seven top-level categories, each with a leading number (2 to 8, in order), a name, a
// description and its groups. A group pairs a list of item names with a list of meridian codes,
// all drawn from kMeridians. In the Body Systems groups other than Respiratory, the code list has
// one entry per item, with repeats such as PC, PC. Elsewhere the code lists are shorter than the
// item lists. FavouriteFolders refers to items by these exact spellings.
std::vector<AttributeEntry> Attributes() {
    return {
        {2, "Foods", "Things to eat and drink.",
         {
             {"Fruits",
              {"Apple", "Apricot", "Banana", "Blackberry", "Blueberry", "Cherry", "Cranberry", "Date", "Fig",
               "Grape", "Grapefruit", "Kiwi", "Lemon", "Lime", "Mango", "Melon", "Orange", "Papaya", "Peach",
               "Pear", "Pineapple", "Plum", "Pomegranate", "Raspberry", "Strawberry"},
              {"SP", "ST"}},
             {"Vegetables",
              {"Artichoke", "Asparagus", "Aubergine", "Beetroot", "Broccoli", "Brussels Sprout", "Cabbage",
               "Carrot", "Cauliflower", "Celery", "Courgette", "Cucumber", "Fennel", "Green Bean", "Kale", "Leek",
               "Lettuce", "Mushroom", "Onion", "Parsnip", "Pea", "Potato", "Pumpkin", "Radish", "Spinach",
               "Sweet Potato", "Tomato"},
              {"LR", "LI", "ST"}},
             {"Grains",
              {"Amaranth", "Barley", "Buckwheat", "Corn", "Millet", "Oats", "Quinoa", "Rice", "Rye", "Sorghum",
               "Spelt", "Wheat"},
              {"SP", "ST", "LI"}},
             {"Dairy and Eggs",
              {"Butter", "Cheddar", "Cottage Cheese", "Cow's Milk", "Cream", "Duck Egg", "Goat's Milk", "Hen's Egg",
               "Sheep's Cheese", "Yoghurt"},
              {"ST", "LU"}},
             {"Nuts and Seeds",
              {"Almond", "Brazil Nut", "Cashew", "Chestnut", "Coconut", "Flaxseed", "Hazelnut", "Macadamia",
               "Peanut", "Pecan", "Pistachio", "Pumpkin Seed", "Sesame", "Sunflower Seed", "Walnut"},
              {"KI", "LU"}},
             {"Spices",
              {"Black Pepper", "Cardamom", "Cinnamon", "Clove", "Coriander", "Cumin", "Fenugreek", "Ginger",
               "Mustard Seed", "Nutmeg", "Paprika", "Saffron", "Turmeric", "Vanilla"},
              {"SP", "HT", "LU"}},
         }},
        {3, "Herbs", "Plant parts used in teas and tinctures.",
         {
             {"Roots",
              {"Angelica Root", "Burdock Root", "Dandelion Root", "Horseradish Root", "Liquorice Root",
               "Marshmallow Root", "Valerian Root", "Yellow Dock Root"},
              {"LR", "KI", "SP"}},
             {"Leaves",
              {"Basil Leaf", "Bay Leaf", "Lemon Balm", "Mint Leaf", "Nettle Leaf", "Oregano", "Plantain Leaf",
               "Rosemary", "Sage", "Thyme"},
              {"LU", "LR", "HT"}},
             {"Flowers",
              {"Calendula", "Chamomile", "Elderflower", "Hibiscus", "Hops", "Lavender Flower", "Lime Blossom",
               "Yarrow"},
              {"HT", "PC", "LU"}},
             {"Barks and Seeds",
              {"Anise Seed", "Caraway Seed", "Cinnamon Bark", "Dill Seed", "Fennel Seed", "Oak Bark",
               "Slippery Elm", "Willow Bark"},
              {"ST", "LI"}},
         }},
        {4, "Minerals", "Elements and their salts.",
         {
             {"Metals",
              {"Aluminium", "Copper", "Gold", "Iron", "Lead", "Mercury", "Nickel", "Silver", "Tin", "Zinc"},
              {"KI", "LR", "BL"}},
             {"Salts",
              {"Calcium Carbonate", "Calcium Phosphate", "Iron Phosphate", "Magnesium Sulphate",
               "Potassium Chloride", "Potassium Phosphate", "Sodium Chloride", "Sodium Sulphate"},
              {"KI", "BL"}},
             {"Trace Elements",
              {"Boron", "Chromium", "Cobalt", "Iodine", "Manganese", "Molybdenum", "Selenium", "Silica"},
              {"TE", "KI"}},
         }},
        {5, "Vitamins", "Vitamins by how the body stores them.",
         {
             {"Water Soluble",
              {"Vitamin B1", "Vitamin B2", "Vitamin B3", "Vitamin B5", "Vitamin B6", "Vitamin B7", "Vitamin B9",
               "Vitamin B12", "Vitamin C"},
              {"SP", "HT", "PC"}},
             {"Fat Soluble", {"Vitamin A", "Vitamin D", "Vitamin E", "Vitamin K"}, {"LR", "GB"}},
         }},
        {6, "Flower Essences", "Essences by where their flowers grow.",
         {
             {"Garden",
              {"Marigold Essence", "Poppy Essence", "Rose Essence", "Snapdragon Essence", "Sunflower Essence",
               "Sweet Pea Essence"},
              {"HT", "PC"}},
             {"Meadow",
              {"Buttercup Essence", "Clover Essence", "Cornflower Essence", "Daisy Essence",
               "Forget-me-not Essence", "Meadowsweet Essence"},
              {"SP", "LR"}},
             {"Woodland",
              {"Bluebell Essence", "Foxglove Essence", "Honeysuckle Essence", "Primrose Essence",
               "Wild Violet Essence", "Wood Anemone Essence"},
              {"GB", "TE"}},
         }},
        {7, "Environment", "What surrounds us at home and outdoors.",
         {
             {"Pollens",
              {"Alder Pollen", "Birch Pollen", "Grass Pollen", "Hazel Pollen", "Mugwort Pollen", "Oak Pollen",
               "Olive Pollen", "Plantain Pollen", "Ragweed Pollen", "Rye Grass Pollen"},
              {"LU", "LI"}},
             {"Moulds",
              {"Alternaria", "Aspergillus", "Cladosporium", "Damp Wall Mould", "Mucor", "Penicillium"},
              {"LU", "SP"}},
             {"Household",
              {"Cotton", "Detergent", "Dust Mite", "Feathers", "House Dust", "Latex", "Newsprint",
               "Synthetic Carpet", "Wood Smoke", "Wool"},
              {"LU", "LI", "BL"}},
             {"Animals",
              {"Bee Venom", "Budgerigar Feathers", "Cat Hair", "Cattle Hair", "Dog Hair", "Guinea Pig Fur",
               "Horse Hair", "Rabbit Fur"},
              {"LU", "TE"}},
             {"Chemicals",
              {"Ammonia", "Chlorine", "Fluoride", "Formaldehyde", "Nail Varnish", "Paint Fumes", "Perfume",
               "Petrol Fumes"},
              {"LR", "KI", "GB"}},
         }},
        {8, "Body Systems", "Organs and tissues by the system they belong to.",
         {
             {"Digestive",
              {"Stomach Tissue", "Liver Tissue", "Gallbladder Tissue", "Pancreas Tissue", "Small Intestine Tissue",
               "Colon Tissue"},
              {"ST", "LR", "GB", "SP", "SI", "LI"}},
             {"Respiratory", {"Lung Tissue", "Bronchus Tissue", "Sinus Tissue", "Throat Tissue"}, {"LU"}},
             {"Circulatory",
              {"Heart Tissue", "Artery Tissue", "Vein Tissue", "Lymph Node", "Spleen Tissue"},
              {"HT", "PC", "PC", "TE", "SP"}},
             {"Urinary", {"Kidney Tissue", "Bladder Tissue", "Adrenal Gland"}, {"KI", "BL", "KI"}},
             {"Nervous",
              {"Brain Tissue", "Spinal Cord", "Nerve Tissue", "Pituitary Gland", "Pineal Gland"},
              {"HT", "BL", "GB", "TE", "PC"}},
             {"Skin", {"Skin Tissue", "Hair Follicle", "Nail Bed", "Sweat Gland"}, {"LU", "KI", "LR", "HT"}},
             {"Skeletal",
              {"Bone Tissue", "Cartilage", "Tendon", "Ligament", "Muscle Tissue"},
              {"KI", "KI", "LR", "LR", "SP"}},
         }},
    };
}

// Returns three preset folders whose items are names taken verbatim from Attributes, so renaming
// an item there needs the same change here. A name may sit in several folders, as Grass Pollen
// does in both Daily Check and Seasonal. The third member of each folder is left empty.
std::vector<StateEntry> FavouriteFolders() {
    return {
        {"Daily Check",
         {"Apple", "Carrot", "Oats", "Cow's Milk", "Sodium Chloride", "Vitamin C", "House Dust", "Grass Pollen"},
         {}},
        {"Seasonal",
         {"Birch Pollen", "Grass Pollen", "Ragweed Pollen", "Elderflower", "Strawberry", "Pumpkin"},
         {}},
        {"Practice Picks",
         {"Chamomile", "Lavender Flower", "Zinc", "Magnesium Sulphate", "Vitamin D", "Rose Essence"},
         {}},
    };
}

std::span<const NamedEntry> Potencies() { return kPotencies; }
std::span<const NamedEntry> Dosages() { return kDosages; }
std::span<const NamedEntry> Filters() { return kFilters; }
std::span<const NamedEntry> HoldTrays() { return kHoldTrays; }
// Returns a fixed pair of name strings as a new value on each call.
Tester DemoTester() { return {"Alex", "Morgan"}; }

}  // namespace demo
