# Checks every XML part of the DOCX packages named on the command line against the order of
# children that the schema's sequences give, as a strict reader enforces it. The sequences come
# from python-docx (an independent reader that builds its elements by them) where it has them,
# and from the table below for the elements it does not model. Prints one line per element out
# of order, or with a child its sequence does not allow, and exits 1 when there was any.
import ast
import os
import sys
import zipfile
import xml.etree.ElementTree as ET

import docx.oxml
from docx.oxml.ns import qn

# Elements python-docx does not give a sequence for.
OWN_SEQUENCES = {
    "w:numbering": ["w:numPicBullet", "w:abstractNum", "w:num", "w:numIdMacAtCleanup"],
    "w:abstractNum": ["w:nsid", "w:multiLevelType", "w:tmpl", "w:name", "w:styleLink", "w:numStyleLink", "w:lvl"],
    "w:lvl": ["w:start", "w:numFmt", "w:lvlRestart", "w:pStyle", "w:isLgl", "w:suff", "w:lvlText",
              "w:lvlPicBulletId", "w:legacy", "w:lvlJc", "w:pPr", "w:rPr"],
    "w:num": ["w:abstractNumId", "w:lvlOverride"],
    "w:docDefaults": ["w:rPrDefault", "w:pPrDefault"],
    "w:pBdr": ["w:top", "w:left", "w:bottom", "w:right", "w:between", "w:bar"],
    "w:tblBorders": ["w:top", "w:left", "w:start", "w:bottom", "w:right", "w:end", "w:insideH", "w:insideV"],
    "w:tcBorders": ["w:top", "w:left", "w:start", "w:bottom", "w:right", "w:end", "w:insideH", "w:insideV",
                    "w:tl2br", "w:tr2bl"],
    "w:tblCellMar": ["w:top", "w:left", "w:start", "w:bottom", "w:right", "w:end"],
    "w:tcMar": ["w:top", "w:left", "w:start", "w:bottom", "w:right", "w:end"],
    "wp:inline": ["wp:extent", "wp:effectExtent", "wp:docPr", "wp:cNvGraphicFramePr", "a:graphic"],
    "wp:anchor": ["wp:simplePos", "wp:positionH", "wp:positionV", "wp:extent", "wp:effectExtent",
                  "wp:wrapNone|wp:wrapSquare|wp:wrapTight|wp:wrapThrough|wp:wrapTopAndBottom",
                  "wp:docPr", "wp:cNvGraphicFramePr", "a:graphic"],
    "wp:wrapPolygon": ["wp:start", "wp:lineTo"],
    "pic:pic": ["pic:nvPicPr", "pic:blipFill", "pic:spPr"],
    "pic:nvPicPr": ["pic:cNvPr", "pic:cNvPicPr"],
    "pic:blipFill": ["a:blip", "a:srcRect", "a:tile|a:stretch"],
    "pic:spPr": ["a:xfrm", "a:custGeom|a:prstGeom", "a:noFill|a:solidFill|a:gradFill|a:blipFill|a:pattFill|a:grpFill",
                 "a:ln", "a:effectLst|a:effectDag", "a:scene3d", "a:sp3d", "a:extLst"],
    "a:xfrm": ["a:off", "a:ext"],
}
# The footnote and endnote properties, of a section or of the settings (where the separator
# notes follow).
for note_properties in ("w:footnotePr", "w:endnotePr"):
    OWN_SEQUENCES[note_properties] = ["w:pos", "w:numFmt", "w:numStart", "w:numRestart", "w:footnote|w:endnote"]
# Children that lead their parent, in this order, before anything else its content model allows.
LEADING = {"w:p": ["w:pPr"], "w:r": ["w:rPr"], "w:tc": ["w:tcPr"], "w:tr": ["w:tblPrEx", "w:trPr"]}
LAST = {"w:body": "w:sectPr"}
# Content models that are choices in any order, though python-docx keeps a sequence for them.
ANY_ORDER = {"w:trPr"}


def python_docx_sequences():
    """Tag -> list of alternatives per position, from the sequences in python-docx's classes."""
    folder = os.path.dirname(docx.oxml.__file__)
    by_class, tag_class = {}, {}
    for root, _, files in os.walk(folder):
        for name in files:
            if not name.endswith(".py"):
                continue
            tree = ast.parse(open(os.path.join(root, name), encoding="utf-8").read())
            for node in ast.walk(tree):
                if isinstance(node, ast.ClassDef):
                    for item in node.body:
                        if (isinstance(item, ast.Assign) and any(getattr(t, "id", "") == "_tag_seq" for t in item.targets)
                                and isinstance(item.value, ast.Tuple)):
                            by_class[node.name] = [e.value for e in item.value.elts]
                elif (isinstance(node, ast.Call) and getattr(node.func, "id", "") == "register_element_cls"
                      and len(node.args) == 2 and isinstance(node.args[0], ast.Constant)):
                    tag_class[node.args[0].value] = getattr(node.args[1], "id", "")
    found = {tag: by_class[cls] for tag, cls in tag_class.items() if cls in by_class and tag not in ANY_ORDER}
    # python-docx keeps a section's header and footer references out of its sequence; they
    # come first.
    found["w:sectPr"] = ["w:headerReference|w:footerReference"] + found["w:sectPr"]
    return found


def compile_sequence(sequence):
    return [{qn(t) for t in position.split("|")} for position in sequence]


def check_element(element, sequences, where, faults):
    tag = element.tag
    sequence = sequences.get(tag)
    children = [c for c in element if isinstance(c.tag, str)]
    if sequence:
        known = set().union(*sequence)
        place = 0
        for child in children:
            if child.tag not in known:
                # Other vocabularies (our markers, later extensions) are not the schema's concern.
                if child.tag.startswith("{" + docx.oxml.ns.nsmap["w"] + "}"):
                    faults.append(f"{where}: {short(tag)} may not hold {short(child.tag)}")
                continue
            index = next(i for i, alternatives in enumerate(sequence) if child.tag in alternatives)
            if index < place:
                faults.append(f"{where}: in {short(tag)}, {short(child.tag)} comes after "
                              f"{' '.join(short(c.tag) for c in children)}")
                break
            place = index
    if tag in LEADING_Q:
        leading = LEADING_Q[tag]
        place, others = 0, False
        for child in children:
            if child.tag not in leading:
                others = True
            elif others or leading.index(child.tag) < place:
                faults.append(f"{where}: {short(child.tag)} does not lead {short(tag)}")
            else:
                place = leading.index(child.tag) + 1
    if tag in LAST_Q and children:
        for position, child in enumerate(children):
            if child.tag in LAST_Q[tag] and position != len(children) - 1:
                faults.append(f"{where}: {short(child.tag)} is not the last child of {short(tag)}")
    for child in children:
        check_element(child, sequences, where, faults)


def short(tag):
    for prefix, uri in docx.oxml.ns.nsmap.items():
        if tag.startswith("{" + uri + "}"):
            return prefix + ":" + tag[len(uri) + 2:]
    return tag


sequences = {qn(tag): compile_sequence(seq) for tag, seq in python_docx_sequences().items()}
sequences.update({qn(tag): compile_sequence(seq) for tag, seq in OWN_SEQUENCES.items()})
LEADING_Q = {qn(tag): [qn(t) for t in leading] for tag, leading in LEADING.items()}
LAST_Q = {qn(tag): {qn(last)} for tag, last in LAST.items()}

faults = []
for package in sys.argv[1:]:
    with zipfile.ZipFile(package) as archive:
        for name in archive.namelist():
            if not (name.endswith(".xml") or name.endswith(".rels")):
                continue
            try:
                root = ET.fromstring(archive.read(name))
            except ET.ParseError as error:
                faults.append(f"{package}:{name}: not well-formed: {error}")
                continue
            check_element(root, sequences, f"{os.path.basename(package)}:{name}", faults)
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
