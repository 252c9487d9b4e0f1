#!/usr/bin/python3
# What a screen reader finds of the panel, through the AT-SPI registry of the session bus.
#   atspi.py tree         one line per node of the panel's application, in tree order, of
#                         tab-separated fields: depth, role, name, value (empty where the node
#                         has none), "X Y W H" on the screen, the names of its labels
#   atspi.py listen FILE  appends the role and name of every node that takes the focus, and
#                         those of its parent, tab-separated, until killed
import sys

import pyatspi

APPLICATION = 'quorveldesk'


def panel_application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == APPLICATION:
            return app
    return None


def describe(node):
    try:
        value = '%g' % node.queryValue().currentValue
    except NotImplementedError:
        value = ''
    try:
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        x = y = w = h = 0
    labels = [target.name for relation in node.getRelationSet()
              if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
              for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
    return '\t'.join([node.getRoleName(), node.name, value, '%d %d %d %d' % (x, y, w, h), ','.join(labels)])


def tree(node, depth=0):
    print('%d\t%s' % (depth, describe(node)))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            tree(child, depth + 1)


def listen(path):
    out = open(path, 'a', buffering=1)

    def focused(event):
        if event.detail1 == 1:
            node = event.source
            parent = node.parent
            out.write('\t'.join([node.getRoleName(), node.name, parent.getRoleName() if parent else '',
                                  parent.name if parent else '']) + '\n')

    pyatspi.Registry.registerEventListener(focused, 'object:state-changed:focused')
    out.write('listening\n')
    pyatspi.Registry.start()


if __name__ == '__main__':
    if sys.argv[1:] == ['tree']:
        app = panel_application()
        if app is None:
            sys.exit(1)
        tree(app)
    elif len(sys.argv) == 3 and sys.argv[1] == 'listen':
        listen(sys.argv[2])
    else:
        sys.exit('usage: atspi.py tree | listen FILE')
