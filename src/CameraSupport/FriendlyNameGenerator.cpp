#include "CameraSupport/FriendlyNameGenerator.h"

#include <QRandomGenerator>

#include <array>
#include <limits>

namespace orlentis::FriendlyNameGenerator {

namespace {

// The tables are used exactly as listed, duplicates included (Cloistered, Execrable).
const std::array<QStringView, 374> kAdjectives = {
    u"Aberrant", u"Abhorrent", u"Abrasive", u"Adorable", u"Adroit", u"Adventurous", u"Aggressive",
    u"Agreeable", u"Alert", u"Alive", u"Aloof", u"Amused", u"Angry", u"Animistic", u"Annoyed",
    u"Annoying", u"Antic", u"Anxious", u"Arcadian", u"Arrogant", u"Ashamed", u"Attractive",
    u"Auspicious", u"Average", u"Awful", u"Axiomatic", u"Bad", u"Baleful", u"Barbarous",
    u"Beautiful", u"Bellicose", u"Better", u"Bewildered", u"Bilious", u"Bloody", u"Blushing",
    u"Boorish", u"Bored", u"Brainy", u"Brash", u"Brave", u"Breakable", u"Bright", u"Busy",
    u"Cagey", u"Calamitous", u"Calm", u"Capricious", u"Careful", u"Caustic", u"Cautious",
    u"Cerulean", u"Charming", u"Cheerful", u"Clean", u"Clear", u"Clever", u"Cloistered", u"Cloudy",
    u"Clumsy", u"Colorful", u"Combative", u"Comfortable", u"Cloistered", u"Concerned",
    u"Concomitant", u"Condemned", u"Confused", u"Contumacious", u"Cooperative", u"Corpulent",
    u"Courageous", u"Crapulous", u"Craven", u"Crazy", u"Creepy", u"Crowded", u"Cruel", u"Curious",
    u"Cute", u"Dangerous", u"Dapper", u"Dark", u"Dead", u"Debonair", u"Decorous", u"Defamatory",
    u"Defeated", u"Defiant", u"Delightful", u"Depressed", u"Determined", u"Didactic", u"Different",
    u"Difficult", u"Dilatory", u"Direful", u"Disgusted", u"Distinct", u"Disturbed", u"Divergent",
    u"Dizzy", u"Doubtful", u"Dowdy", u"Drab", u"Draconian", u"Dull", u"Eager", u"Easy",
    u"Efficacious", u"Effulgent", u"Egregious", u"Elated", u"Elegant", u"Embarrassed", u"Enchanting",
    u"Encouraging", u"Endemic", u"Energetic", u"Enthusiastic", u"Envious", u"Erratic", u"Ethereal",
    u"Evil", u"Excited", u"Execrable", u"Expensive", u"Exuberant", u"Execrable", u"Fair",
    u"Faithful", u"Fallacious", u"Famous", u"Fancy", u"Fantastic", u"Fastidious", u"Feckless",
    u"Fecund", u"Fierce", u"Filthy", u"Fine", u"Foolish", u"Fragile", u"Frail", u"Frantic",
    u"Friable", u"Friendly", u"Frightened", u"Funny", u"Fulsome", u"Furtive", u"Galloping",
    u"Garrulous", u"Gentle", u"Gifted", u"Glamorous", u"Gleaming", u"Glorious", u"Good",
    u"Gorgeous", u"Graceful", u"Grieving", u"Grotesque", u"Grumpy", u"Guileless", u"Gustatory",
    u"Handsome", u"Happy", u"Heady", u"Healthy", u"Helpful", u"Helpless", u"Heuristic",
    u"Hilarious", u"Histrionic", u"Homeless", u"Homely", u"Horrible", u"Hubristic", u"Hungry",
    u"Hurt", u"Ill", u"Important", u"Impossible", u"Incandescent", u"Incendiary", u"Inexpensive",
    u"Innate", u"Innocent", u"Inquisitive", u"Insidious", u"Insolent", u"Intransigent",
    u"Inveterate", u"Invidious", u"Irate", u"Irksome", u"Itchy", u"Jealous", u"Jejune", u"Jittery",
    u"Jocular", u"Jolly", u"Joyous", u"Judicious", u"Kind", u"Lachrymose", u"Languid", u"Lazy",
    u"Light", u"Limpid", u"Lively", u"Loquacious", u"Lonely", u"Long", u"Lovely", u"Lucky",
    u"Luminous", u"Macabre", u"Magnificent", u"Mannered", u"Mendacious", u"Meretricious",
    u"Minatory", u"Misty", u"Modern", u"Mordant", u"Motionless", u"Muddy", u"Munificent", u"Mushy",
    u"Mysterious", u"Nasty", u"Naughty", u"Nebulous", u"Nefarious", u"Nervous", u"Nice",
    u"Nondescript", u"Noxious", u"Nutty", u"Obedient", u"Obnoxious", u"Obsequious", u"Obtuse",
    u"Odd", u"Old-fashioned", u"Onerous", u"Open", u"Ossified", u"Outrageous", u"Outstanding",
    u"Overwrought", u"Panicky", u"Parsimonious", u"Pendulous", u"Penitent", u"Perfect",
    u"Pernicious", u"Pervasive", u"Petulant", u"Picayune", u"Piquant", u"Placid", u"Plain",
    u"Platitudinous", u"Pleasant", u"Plucky", u"Poised", u"Poor", u"Powerful", u"Precious",
    u"Precipitate", u"Prickly", u"Propitious", u"Proud", u"Puckish", u"Putrid", u"Puzzled",
    u"Quaint", u"Querulous", u"Quiescent", u"Real", u"Rebarbative", u"Recalcitrant", u"Recondite",
    u"Redolent", u"Relieved", u"Repulsive", u"Rhadamanthine", u"Rich", u"Risible", u"Ruminative",
    u"Sagacious", u"Salubrious", u"Sartorial", u"Scary", u"Sclerotic", u"Selfish", u"Serpentine",
    u"Shiny", u"Shy", u"Silly", u"Sleepy", u"Smiling", u"Smoggy", u"Sordid", u"Sore",
    u"Sparkling", u"Spasmodic", u"Splendid", u"Spotless", u"Spurious", u"Squalid", u"Stormy",
    u"Strange", u"Strident", u"Stupid", u"Successful", u"Succinct", u"Super", u"Taciturn",
    u"Talented", u"Tame", u"Tasty", u"Tawdry", u"Tenacious", u"Tender", u"Tense", u"Tenuous",
    u"Terrible", u"Thankful", u"Thoughtful", u"Thoughtless", u"Tired", u"Torpid", u"Tough",
    u"Tremulous", u"Trenchant", u"Troubled", u"Truculent", u"Turbulent", u"Turgid", u"Ubiquitous",
    u"Ugliest", u"Ugly", u"Uninterested", u"Unsightly", u"Unusual", u"Upset", u"Uptight",
    u"Uxorious", u"Vacuous", u"Vast", u"Verdant", u"Victorious", u"Vivacious", u"Voluble",
    u"Voracious", u"Waggish", u"Wandering", u"Weary", u"Wheedling", u"Wicked", u"Wide-eyed",
    u"Wild", u"Wistful", u"Withering", u"Witty", u"Worried", u"Worrisome", u"Wrong", u"Zany",
    u"Zealous"
};

const std::array<QStringView, 55> kColours = {
    u"Amber", u"Apricot", u"Aqua", u"Asparagus", u"Auburn", u"Azure", u"Beige", u"Bisque",
    u"Black", u"Blue", u"Blush", u"Brass", u"Bronze", u"Brown", u"Burgundy", u"Champagne",
    u"Charcoal", u"Chartreuse", u"Cherry", u"Chestnut", u"Chocolate", u"Chrome", u"Cobalt",
    u"Crimson", u"Cyan", u"Fuchsia", u"Gold", u"Gray", u"Green", u"Grey", u"Lava", u"Lavender",
    u"Lime", u"Maroon", u"Olive", u"Orange", u"Peach", u"Pink", u"Plum", u"Purple", u"Red",
    u"Ruby", u"Rust", u"Scarlet", u"Sepia", u"Sienna", u"Silver", u"Tangerine", u"Taupe",
    u"Teal", u"Turquoise", u"Violet", u"White", u"Wine", u"Yellow"
};

const std::array<QStringView, 139> kAnimals = {
    u"Aardvark", u"Alligator", u"Alpaca", u"Anaconda", u"Ant", u"Antelope", u"Ape", u"Aphid",
    u"Armadillo", u"Asp", u"Baboon", u"Badger", u"Bald Eagle", u"Barracuda", u"Bass",
    u"Basset Hound", u"Bat", u"Bear", u"Beaver", u"Bedbug", u"Bee", u"Beetle", u"Bird", u"Bison",
    u"Bobcat", u"Buffalo", u"Butterfly", u"Buzzard", u"Camel", u"Caribou", u"Carp", u"Cat",
    u"Caterpillar", u"Catfish", u"Cheetah", u"Chicken", u"Chimpanzee", u"Chipmunk", u"Cobra",
    u"Cod", u"Condor", u"Cougar", u"Cow", u"Coyote", u"Crab", u"Crane", u"Cricket", u"Crocodile",
    u"Crow", u"Cuckoo", u"Deer", u"Dinosaur", u"Dog", u"Dolphin", u"Donkey", u"Dove",
    u"Dragonfly", u"Duck", u"Eagle", u"Eel", u"Elephant", u"Emu", u"Falcon", u"Ferret", u"Finch",
    u"Fish", u"Flamingo", u"Flea", u"Fly", u"Fox", u"Frog", u"Goat", u"Goose", u"Gopher",
    u"Gorilla", u"Grasshopper", u"Hamster", u"Hare", u"Hawk", u"Hippopotamus", u"Horse",
    u"Hummingbird", u"Humpback Whale", u"Husky", u"Iguana", u"Impala", u"Kangaroo", u"Ladybug",
    u"Leopard", u"Lion", u"Lizard", u"Llama", u"Lobster", u"Mongoose", u"Monitor lizard",
    u"Monkey", u"Moose", u"Mosquito", u"Moth", u"Mountain goat", u"Mouse", u"Mule", u"Octopus",
    u"Orca", u"Ostrich", u"Otter", u"Owl", u"Ox", u"Oyster", u"Panda", u"Parrot", u"Peacock",
    u"Pelican", u"Penguin", u"Perch", u"Pheasant", u"Pig", u"Pigeon", u"Polar bear", u"Porcupine",
    u"Quail", u"Rabbit", u"Raccoon", u"Rat", u"Rattlesnake", u"Raven", u"Rooster", u"Sea lion",
    u"Sheep", u"Shrew", u"Skunk", u"Snail", u"Snake", u"Spider", u"Tiger", u"Walrus", u"Whale",
    u"Wolf", u"Zebra"
};

} // namespace

std::span<const QStringView> adjectives()
{
    return kAdjectives;
}

std::span<const QStringView> colours()
{
    return kColours;
}

std::span<const QStringView> animals()
{
    return kAnimals;
}

std::size_t uniformIndex(std::size_t count, const std::function<std::uint64_t()>& next)
{
    // 2^64 mod count values at the top would make the low places likelier; redraw them.
    const std::uint64_t excess = (std::numeric_limits<std::uint64_t>::max() % count + 1) % count;
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - excess;
    while (true) {
        const std::uint64_t value = next();
        if (value <= limit)
            return std::size_t(value % count);
    }
}

QString randomName()
{
    const auto next = [] { return QRandomGenerator::system()->generate64(); };
    const QStringView adjective = kAdjectives[uniformIndex(kAdjectives.size(), next)];
    const QStringView colour = kColours[uniformIndex(kColours.size(), next)];
    const QStringView animal = kAnimals[uniformIndex(kAnimals.size(), next)];
    return adjective.toString() + u' ' + colour.toString() + u' ' + animal.toString();
}

} // namespace orlentis::FriendlyNameGenerator
