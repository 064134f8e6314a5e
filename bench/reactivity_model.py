"""A direct Python port of Zel's reactive propagation, for its benchmark: the
same flat relation table (source, field, reaction, target) and flat queue
(reactor, reaction, target, done), the same visit of the table, the same
drain from the queue's tail and the same pending test. A reaction is a
Python function of no arguments; an error it raises is printed and its
result is None, as eval/safe does."""
import traceback


class Reactivity:
    def __init__(self):
        self.relations = []
        self.queue = []
        self.eat_events = True

    def add_relation(self, obj, word, reaction, target):
        r = self.relations
        for i in range(0, len(r), 4):
            if r[i] is obj and r[i + 1] == word and r[i + 2] is reaction and r[i + 3] is target:
                return
        r.extend((obj, word, reaction, target))

    def eval_safe(self, reaction):
        try:
            return reaction()
        except Exception:
            traceback.print_exc()
            return None

    def eval_reaction(self, reactor, reaction, target, mark=False):
        if mark:
            self.queue.extend((reactor, reaction, target, True))
        if target is not None:
            setattr(target[0], target[1], self.eval_safe(reaction))
        else:
            self.eval_safe(reaction)

    def pending(self, reactor, reaction):
        q = self.queue
        for i in range(0, len(q), 4):
            if q[i] is reactor and q[i + 1] is reaction:
                return True
        return False

    def check(self, reactor, field=None):
        r = self.relations
        i = 0
        while i < len(r):
            if r[i] is reactor:
                reaction, target = r[i + 2], r[i + 3]
                if (field is None or r[i + 1] == field) and (not self.queue or not self.pending(reactor, reaction)):
                    if not self.queue:
                        try:
                            self.drain(reactor, reaction, target)
                        except BaseException:
                            self.queue.clear()
                            raise
                    elif not (self.eat_events and self.pending(reactor, reaction)):
                        self.queue.extend((reactor, reaction, target, False))
            i += 4

    def drain(self, reactor, reaction, target):
        self.eval_reaction(reactor, reaction, target, mark=True)
        q = self.queue
        at = len(q)
        while at > 0:
            at -= 4
            if q[at + 3]:
                del q[at:]
            else:
                self.eval_reaction(q[at], q[at + 1], q[at + 2])
                if at + 4 == len(q):
                    del q[at:]
                else:
                    q[at + 3] = True
                    at = len(q)
        q.clear()


SYSTEM = Reactivity()


class Reactor:
    """An object whose every field change calls the propagation."""

    def __setattr__(self, name, value):
        object.__setattr__(self, name, value)
        SYSTEM.check(self, name)
