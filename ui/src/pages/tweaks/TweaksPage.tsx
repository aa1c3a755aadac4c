import { Gamepad2, Keyboard, Layers, MonitorCog, Plug, Sparkles, Undo2, Wifi, type LucideIcon } from 'lucide-react';
import { Button, PageHeader, Skeleton } from '../../components';
import { TweakCard } from '../../components/TweakCard';
import type { TweakStatus } from '../../lib/types';
import { useTweaks } from '../../providers/TweaksProvider';
import './tweaks.css';

/** The page's sections, in order. A tweak of any other category is not shown. */
export const tweakCategories: readonly { id: TweakStatus['category']; title: string; icon: LucideIcon }[] = [
  { id: 'energia', title: 'Energia', icon: Plug },
  { id: 'jogos', title: 'Jogos', icon: Gamepad2 },
  { id: 'graficos', title: 'Gráficos', icon: MonitorCog },
  { id: 'entrada', title: 'Mouse e teclado', icon: Keyboard },
  { id: 'sistema', title: 'Sistema', icon: Layers },
  { id: 'rede', title: 'Rede', icon: Wifi },
];

/** The Windows tweaks by category, each with its switch, and the two bulk actions. */
export default function TweaksPage() {
  const { tweaks, bulkBusy, pendingRecommended, applyRecommended, revertAll } = useTweaks();
  const appliedCount = tweaks?.filter((t) => t.appliedByQuorvel).length ?? 0;
  return (
    <div className="page tweaks-page">
      <PageHeader
        title="Otimizações"
        subtitle="Ajustes do Windows que ajudam nos jogos. Tudo pode ser desfeito: o Quorvel guarda como estava antes."
        actions={
          <>
            <Button icon={Undo2} disabled={bulkBusy || appliedCount === 0} onClick={() => void revertAll()}>
              Desfazer tudo
            </Button>
            <Button
              variant="primary"
              icon={Sparkles}
              loading={bulkBusy}
              disabled={pendingRecommended.length === 0}
              onClick={() => void applyRecommended()}
            >
              Aplicar recomendadas
            </Button>
          </>
        }
      />
      {tweaks === null ? (
        <div className="tweak-skeletons">
          <Skeleton height={96} />
          <Skeleton height={96} />
          <Skeleton height={96} />
        </div>
      ) : (
        tweakCategories.map((category) => {
          const inCategory = tweaks.filter((t) => t.category === category.id);
          if (inCategory.length === 0) return null;
          return (
            <section className="tweak-section" key={category.id}>
              <h2 className="section-title">
                <category.icon size={16} aria-hidden />
                {category.title}
              </h2>
              <div className="tweak-list">
                {inCategory.map((t) => (
                  <TweakCard key={t.id} tweak={t} icon={category.icon} />
                ))}
              </div>
            </section>
          );
        })
      )}
    </div>
  );
}
